// What the installer program connects at its start besides its class tables
// (TBInstallRegistration.cpp, which its tests link as well).
#pragma once

// Hands the window toolkit's key handler the commands' shortcuts and demo codes.
void TBInstallConnectCommands();
