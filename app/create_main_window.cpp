#include "app/create_main_window.h"

#include "main/maintenance_main.h"

namespace kelmora::app {

// The main window on the data module of the run; its showing starts the
// message loop's work.
std::unique_ptr<QWidget> createMainWindow() {
    auto window = std::make_unique<TMainForm>();
    window->show();
    return window;
}

} // namespace kelmora::app
