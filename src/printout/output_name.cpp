/*
 * Shows the prompt and printer hints, then returns ReadFileName's answer unchanged.
 */
#include "printout/output_name.h"

#include "platform/console.h"
#include "shell/prompts.h"

std::string ReadTextOutputName(std::string_view prompt) {
  WriteLine(prompt);
  WriteLine(kPrinterHintLine1);
  WriteLine(kPrinterHintLine2);
  return ReadFileName();
}
