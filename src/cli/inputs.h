#pragma once

#include <string>

// The command line's loading: the same steps as the menus', with their rules (a title below
// 1920 bytes fails, a longer one is cut; an empty note file fails; codes above 143 become
// 143), and a failure reported as "tunemill: NAME: reason". False after reporting one.

// The output layout of menus D to H: title, CreditLine, the notes from position 2002.
bool LoadOutputLayout(const std::string& title_name, const std::string& notes_name,
                      int& note_count);
// The title screen alone, as the output layout's loading takes it (7, 8, 10, 13 made spaces).
bool LoadTitle(const std::string& title_name);
// The editing layout of the listing (menu I): the notes from position 1, up to 62515.
bool LoadEditingLayout(const std::string& notes_name, int& note_count);
