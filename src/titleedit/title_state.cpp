/*
 * Holds the cursor and file name that the editor's functions share.
 */
#include "titleedit/title_state.h"

CellPlace TitleCursor = {1, 1};
std::string TitleFileName;
