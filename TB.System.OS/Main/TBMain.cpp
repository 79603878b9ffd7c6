// The process entry of every program of the framework. It stands apart from the foundation's
// library, in a library of its own that programs link: the test programs have their own main.
#include "TBMain.h"
#include "TBStartup.h"

int main(int argc, char** argv)
{
    TBStartup::Main(argc, argv, &TBMain);
}
