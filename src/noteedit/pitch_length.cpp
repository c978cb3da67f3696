#include "noteedit/pitch_length.h"

void HalfToneUp() {}
void HalfToneDown() {}
void InsertAtCursor() {}
void DeleteAtCursor() {}
void InsertByMode() {}
void DeleteByMode() {}
