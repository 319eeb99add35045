// The start routine: the application object, the main window built from its definition (its
// creation handler runs the first search), then the message loop until the window closes.
#include "LTR11UNITS.h"
#include "forms/forms.h"

int main(int argc, char** argv) {
    Application.Initialize(argc, argv);
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
