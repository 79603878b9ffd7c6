// The toolkit test program's classes: its real layouts and the test widgets; it runs no command.
#include "TBWUITestRegistries.h"

TBUICommandRegistry::Entry const TBUICommandClasses[] = {{nullptr, nullptr}};
TBProvisionRegistry::Entry const TBProvisionClasses[] = {{nullptr, nullptr}};
