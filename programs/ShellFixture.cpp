// The program's entry with a main window chosen by the shell's tests through the
// environment variable STROVAN_FIXTURE_WINDOW: "none" makes no window (a start that
// cannot go on), "accept" makes the product's window and accepts it at once (the OK
// of an external-editor run). Everything else is the real program.
#include "GenFilter/ProgramEntry.h"
#include "UILib/FilterWindow.h"

#include <QTimer>
#include <QWidget>

int main(int argc, char** argv)
{
    ProgramHooks hooks;
    const QByteArray window = qgetenv("STROVAN_FIXTURE_WINDOW");
    if (window == "accept") {
        hooks.mainWindowFactory = [](QWidget* parent, int kind) {
            std::shared_ptr<IMainWindow> made = createFilterWindow(parent, kind);
            QTimer::singleShot(0, made->widget(), SLOT(OnOk()));
            return made;
        };
    }
    return runStrovan(argc, argv, hooks);
}
