#pragma once

// Keys and clicks on the virtual display's own keyboard and mouse (the XTest
// extension): the X server delivers them to whichever window is there or has
// the focus, as it does a person's. For what a peer's handleKeyPress cannot
// stand in for: keys the framework never passes on as key presses, and
// windows of another copy of the framework (a hosted plug-in's). Linux only.
namespace displayinput
{
    // Presses and releases the key of the X key symbol named (e.g. "Menu"),
    // letting the message loop run after each. False when the display has no
    // such key or cannot be reached.
    bool pressAndRelease (const char* keySymbolName);

    // Moves the pointer to a point of the screen and clicks there with the
    // button (1 left, 3 right). False when the display cannot be reached.
    bool clickAt (int screenX, int screenY, unsigned int button);
}
