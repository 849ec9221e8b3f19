#pragma once

#include "platform/db/errors.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

class QWidget;

namespace kelmora::ui {

// Shows `text` in the application's default error dialog (through the
// dialogs service), parented to `context`. Never throws.
void reportError(QWidget* context, const QString& text) noexcept;

// Shows `text` like reportError(), but later: once the event loop takes
// over again (or showPendingErrors() is called). Only the first error
// reported until then is shown, and none when reportError() shows one in
// the meantime. For handlers of a dataset's signals: one operation whose
// signals fail in several handlers and controls (the same cause, often
// with different statements in the text) shows one dialog, and no modal
// dialog opens while the dataset is still telling its controls. Never
// throws.
void reportErrorLater(QWidget* context, const QString& text) noexcept;

// Shows the error kept by reportErrorLater() now. The event loop calls it
// by itself; a test may call it directly.
void showPendingErrors() noexcept;

// The text the default error dialog shows for an exception.
QString errorText(const std::exception& error);

// The widget a handler of `object` reports to: the object itself when it is
// a widget, else its nearest widget ancestor, else none.
QWidget* contextWidget(QObject* object);

namespace detail {
// Runs `fn`; the silent abort ends it silently, any other error goes to
// `report` (noexcept, as reportError and reportErrorLater are).
template <class Report, class Fn> bool runReporting(QWidget* context, Report report, Fn&& fn) noexcept {
    try {
        std::invoke(std::forward<Fn>(fn));
        return true;
    } catch (const db::SilentAbort&) {
    } catch (const std::exception& error) {
        try {
            report(context, errorText(error));
        } catch (...) {
        }
    } catch (...) {
        report(context, QString());
    }
    return false;
}
} // namespace detail

// Runs a slot or event handler body. The silent abort ends it quietly; any
// other exception is shown once in the default error dialog. Nothing
// escapes, so the event loop always goes on. True when `fn` ran to its end.
//
//   void TMainForm::keyPressEvent(QKeyEvent* e) {
//       ui::guarded(this, [&] { ... });
//   }
template <class Fn> bool guarded(QWidget* context, Fn&& fn) noexcept {
    return detail::runReporting(context, &reportError, std::forward<Fn>(fn));
}

// guarded() for the handler of a dataset's signal: the error is shown by
// reportErrorLater() instead of at once. True when `fn` ran to its end.
template <class Fn> bool guardedLater(QWidget* context, Fn&& fn) noexcept {
    return detail::runReporting(context, &reportErrorLater, std::forward<Fn>(fn));
}

namespace detail {

template <class F, class Tuple, std::size_t... I>
constexpr bool invocableWithPrefix(std::index_sequence<I...>) {
    return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// Calls `f` with as many leading signal arguments as it takes (a handler
// may ignore trailing arguments, as Qt slots may).
template <std::size_t N, class F, class Tuple> void invokeWithPrefix(F& f, Tuple& args) {
    if constexpr (invocableWithPrefix<F, Tuple>(std::make_index_sequence<N>{})) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            std::invoke(f, std::get<I>(args)...);
        }
        (std::make_index_sequence<N>{});
    } else if constexpr (N > 0) {
        invokeWithPrefix<N - 1>(f, args);
    } else {
        static_assert(sizeof(F) == 0, "the handler cannot take the signal's arguments");
    }
}

template <class Receiver, class Handler> auto bindHandler(Receiver* receiver, Handler&& handler) {
    if constexpr (std::is_member_function_pointer_v<std::decay_t<Handler>>) {
        return [receiver, handler](auto&&... args) -> decltype(std::invoke(handler, receiver, args...)) {
            return std::invoke(handler, receiver, args...);
        };
    } else {
        return std::forward<Handler>(handler);
    }
}

} // namespace detail

// Connects `signal` of `sender` to `handler` run inside guarded(). The
// handler is a member function of `receiver` or any callable; it may take
// fewer arguments than the signal gives. The connection ends with the
// receiver; errors are reported to the receiver's widget.
//
//   ui::connectGuarded(button, &QAbstractButton::clicked, this, &TSplashForm::IEButton1Click);
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       Handler&& handler, Qt::ConnectionType type = Qt::AutoConnection) {
    auto bound = detail::bindHandler(receiver, std::forward<Handler>(handler));
    return QObject::connect(
        sender, signal, receiver,
        [receiver, bound = std::move(bound)](auto&&... args) mutable -> void {
            auto packed = std::forward_as_tuple(args...);
            guarded(contextWidget(receiver),
                    [&] { detail::invokeWithPrefix<sizeof...(args)>(bound, packed); });
        },
        type);
}

// Connects a data source's signal (stateChanged, dataChanged, ...) to
// `handler` run inside guardedLater(): a database error in a control's
// handler neither reaches the dataset's operation nor stops the handlers
// of the other controls; it is shown once, when the operation is over.
// Takes the same handlers as connectGuarded().
//
//   ui::connectDataSignal(source, &db::DataSource::scrolled, this, &FieldLink::sourceChanged);
template <class Sender, class Signal, class Receiver, class Handler>
QMetaObject::Connection connectDataSignal(const Sender* sender, Signal signal, Receiver* receiver,
                                          Handler&& handler) {
    auto bound = detail::bindHandler(receiver, std::forward<Handler>(handler));
    return QObject::connect(
        sender, signal, receiver, [receiver, bound = std::move(bound)](auto&&... args) mutable -> void {
            auto packed = std::forward_as_tuple(args...);
            guardedLater(contextWidget(receiver),
                         [&] { detail::invokeWithPrefix<sizeof...(args)>(bound, packed); });
        });
}

} // namespace kelmora::ui
