// The application entry. Each program of the framework defines it; the framework's main
// (TBStartup::Main) calls it on the main thread, under the global lock, with the arguments that
// are not framework options. It returns 0 for success; otherwise its error is on the calling
// thread's error list.
#pragma once

#include "TBString.h"
#include "TBTList.h"

int TBMain(TBTList<TBString> const& arguments);
