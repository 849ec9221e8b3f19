#pragma once

#include <QWidget>

#include <memory>

namespace kelmora::app {

// Creates the main window after a successful sign-in, with the data module
// already created, and shows it (it appears when the message loop runs).
// Closing it ends the run.
std::unique_ptr<QWidget> createMainWindow();

} // namespace kelmora::app
