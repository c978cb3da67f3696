/*
 * Holds the single Pc, built on the first call and shared by all callers.
 */
#include "platform/machine.h"

Pc& Machine() {
  static Pc pc;
  return pc;
}
