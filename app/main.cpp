// The start routine: the application object, the main window built from its definition (its
// creation handler runs the first search), then the message loop until the window closes.
#include "LTR11UNITS.h"
#include "forms/forms.h"
#include "synctest/standarddescriptors.h"

int main(int argc, char** argv) {
    // Before the toolkit opens its first file or socket: none may take a closed standard
    // stream's number and receive what is written there. The window needs none of them.
    synctest::cli::ClaimStandardDescriptors();
    Application.Initialize(argc, argv);
    Application.CreateForm(Form1);
    Application.Run();
    return 0;
}
