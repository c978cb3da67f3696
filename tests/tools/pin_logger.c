// Runs an Arduino Uno sketch in simavr and logs what its speaker pin does, for the tests of
// the sketch export:
//   pin_logger SKETCH.elf PIN MS
// runs the ELF on an ATmega328P at 16 MHz for MS milliseconds and writes, one line each,
//   CYCLE pin LEVEL               every change of the Arduino pin PIN (0 to 19)
//   CYCLE timer2 OCR2A CS OCIE2A  every change of tone()'s timer settings: compare value,
//                                 clock select bits, compare interrupt enabled
//   CYCLE end LEVEL               the end of the run and the pin's level then
// Exit status 0, or 1 with a message when the firmware cannot be run.
#include <avr_ioport.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

enum { kClockHz = 16000000 };
// Data-space addresses of the ATmega328P's timer 2 registers.
enum { kTccr2b = 0xB1, kOcr2a = 0xB3, kTimsk2 = 0x70 };

static avr_t* avr;

// simavr's errors in loading the file, not its account of it. Once the processor runs, its
// own level holds: none, as simavr remarks on every write of a compare value while
// noTone() leaves timer 2 in a mode it does not model; the pin's changes are what counts.
static void Log(avr_t* avr_or_null, const int level, const char* format, va_list arguments) {
  const int shown = avr_or_null != NULL ? avr_or_null->log : LOG_WARNING;
  if (level <= shown) vfprintf(stderr, format, arguments);
}

static void PinChanged(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  (void)param;
  printf("%llu pin %u\n", (unsigned long long)avr->cycle, value & 1);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: pin_logger SKETCH.elf PIN MS\n");
    return 1;
  }
  const int pin = atoi(argv[2]);
  const unsigned long long end_cycle = strtoull(argv[3], NULL, 10) * (kClockHz / 1000);
  // The Uno's pins: 0 to 7 are port D, 8 to 13 port B, 14 to 19 (A0 to A5) port C.
  char port;
  int bit;
  if (pin >= 0 && pin <= 7) {
    port = 'D', bit = pin;
  } else if (pin >= 8 && pin <= 13) {
    port = 'B', bit = pin - 8;
  } else if (pin >= 14 && pin <= 19) {
    port = 'C', bit = pin - 14;
  } else {
    fprintf(stderr, "pin_logger: an Uno has no pin %d\n", pin);
    return 1;
  }

  avr_global_logger_set(Log);
  static elf_firmware_t firmware;
  if (elf_read_firmware(argv[1], &firmware) != 0) {
    fprintf(stderr, "pin_logger: cannot read %s\n", argv[1]);
    return 1;
  }
  avr = avr_make_mcu_by_name("atmega328p");
  if (avr == NULL) {
    fprintf(stderr, "pin_logger: simavr has no atmega328p\n");
    return 1;
  }
  avr_init(avr);
  firmware.frequency = kClockHz;
  avr_load_firmware(avr, &firmware);
  avr->frequency = kClockHz;
  avr->log = LOG_NONE;
  avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_IOPORT_GETIRQ(port), bit), PinChanged, NULL);

  int ocr = -1, clock_select = -1, enabled = -1;
  while (avr->cycle < end_cycle) {
    const int state = avr_run(avr);
    if (state == cpu_Done || state == cpu_Crashed) {
      fprintf(stderr, "pin_logger: the firmware stopped at cycle %llu\n",
              (unsigned long long)avr->cycle);
      return 1;
    }
    const int now_ocr = avr->data[kOcr2a];
    const int now_clock_select = avr->data[kTccr2b] & 7;
    const int now_enabled = avr->data[kTimsk2] >> 1 & 1;
    if (now_ocr != ocr || now_clock_select != clock_select || now_enabled != enabled) {
      ocr = now_ocr, clock_select = now_clock_select, enabled = now_enabled;
      printf("%llu timer2 %d %d %d\n", (unsigned long long)avr->cycle, ocr, clock_select, enabled);
    }
  }
  avr_ioport_state_t state = {.name = port};
  avr_ioctl(avr, AVR_IOCTL_IOPORT_GETSTATE(port), &state);
  printf("%llu end %d\n", (unsigned long long)avr->cycle, (state.port >> bit) & 1);
  return 0;
}
