#pragma once

// The four pages of help shown before the main menu when the user asks for them.
void ShowInstructions();
