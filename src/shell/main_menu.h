#pragma once

// Shows the main menu and runs one command per key until Q.
void RunMainMenu();

// Draws the main menu on a cleared screen; the cursor stays behind the last line.
void ShowMainMenu();
