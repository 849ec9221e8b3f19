# Precompiled headers. Nearly every file includes Qt's string, container
# and SQL headers, and the user interface, its tests and the benchmarks the
# widget headers: parsed anew for each file they cost more than most files'
# own code. They are precompiled once per kind of target; the other targets
# of that kind reuse the first one's (their compile options are the same).
#
#   kelmora_precompile_headers(<target> <kind>)
#
# kind: core (Qt Core/Sql/Xml and the standard library), gui (core and the
# widgets), core_test and gui_test (the same with GoogleTest). The first
# target of a kind makes the precompiled header. Only with
# -DKELMORA_PRECOMPILED_HEADERS=ON; without, every file is compiled on its
# own, which also shows a file that forgot an include.
option(KELMORA_PRECOMPILED_HEADERS "Precompile the Qt, standard and test headers most files include" OFF)

set(KELMORA_PCH_CORE
    <algorithm> <functional> <map> <memory> <optional> <stdexcept> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
    <QList> <QLocale> <QObject> <QPointer> <QRegularExpression> <QSet> <QSqlDatabase> <QSqlError>
    <QSqlQuery> <QSqlRecord> <QString> <QStringList> <QTemporaryDir> <QTimer> <QVariant>)
set(KELMORA_PCH_GUI
    ${KELMORA_PCH_CORE}
    <QAbstractButton> <QAbstractItemModel> <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog>
    <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QMouseEvent> <QPainter> <QPushButton> <QTabWidget>
    <QTableView> <QToolButton> <QVBoxLayout> <QWidget>)
set(KELMORA_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

function(kelmora_precompile_headers target kind)
    if(NOT KELMORA_PRECOMPILED_HEADERS)
        return()
    endif()
    get_property(first GLOBAL PROPERTY KELMORA_PCH_FIRST_${kind})
    if(first)
        target_precompile_headers(${target} REUSE_FROM ${first})
        return()
    endif()
    set_property(GLOBAL PROPERTY KELMORA_PCH_FIRST_${kind} ${target})
    if(kind STREQUAL "core")
        target_precompile_headers(${target} PRIVATE ${KELMORA_PCH_CORE})
    elseif(kind STREQUAL "gui")
        target_precompile_headers(${target} PRIVATE ${KELMORA_PCH_GUI})
    elseif(kind STREQUAL "core_test")
        target_precompile_headers(${target} PRIVATE ${KELMORA_PCH_CORE} ${KELMORA_PCH_TEST})
    elseif(kind STREQUAL "gui_test")
        target_precompile_headers(${target} PRIVATE ${KELMORA_PCH_GUI} ${KELMORA_PCH_TEST})
    else()
        message(FATAL_ERROR "kelmora_precompile_headers: unknown kind ${kind}")
    endif()
endfunction()
