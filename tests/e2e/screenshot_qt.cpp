// Saves a picture of the window, served by the emulator in-process with the default scenario:
//   ui-screenshot FILE.png [--sync TYPE] [--run SECONDS]
// With --run, START is pressed and the picture taken after that many seconds of acquisition.
// The window runs in the application's own message loop, as in the tool, and is closed as the
// operator would close it. The picture is Qt's grab of the window: this program is Qt only.
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LTR11UNITS.h"
#include "crateemu/server.h"
#include "forms/forms.h"
#include "forms/testing/driver.h"
#include "forms/testing/qt.h"
#include "ltrclient.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ui-screenshot FILE.png [--sync TYPE] [--run SECONDS]\n");
        return 2;
    }
    const std::string path = argv[1];
    int syncType = -1;
    double runSeconds = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sync") {
            syncType = std::atoi(argv[i + 1]);
        } else if (option == "--run") {
            runSeconds = std::atof(argv[i + 1]);
        }
    }

    crateemu::Server server(crateemu::default_scenario(), crateemu::ServerOptions{});
    server.start();
    LtrClientSetDefaultServer(0x7F000001, server.port());

    Application.Initialize(argc, argv);
    Application.CreateForm(Form1);
    bool saved = false;
    const auto grabAndClose = [&] {
        saved = formstest::QtWidget(*Form1)->grab().save(QString::fromStdString(path));
        Form1->Close(); // during a run too, as an operator may do
    };
    QTimer::singleShot(300, [&] {
        if (syncType >= 0 && syncType <= 6) {
            formstest::Click(*Form1->RadioGroup1, formstest::Part::Item, syncType);
        }
        if (runSeconds >= 0) {
            Form1->Button2->Click();
            QTimer::singleShot(static_cast<int>(runSeconds * 1000), grabAndClose);
        } else {
            grabAndClose();
        }
    });
    Application.Run();
    std::printf("%s %s\n", saved ? "saved" : "could not save", path.c_str());
    return saved ? 0 : 1;
}
