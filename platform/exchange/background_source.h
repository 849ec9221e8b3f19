#pragma once

// A source read on a thread of its own while the thread that takes its
// rows (the user-interface thread) goes on handling its events: a source
// that blocks (a reader working through a big workbook, a slow statement,
// a pipe with no writer) never freezes the window, and a cancel is heard
// at once.

#include "platform/exchange/import_source.h"

#include <functional>
#include <memory>

namespace kelmora::exchange {

class BackgroundSource : public ImportSource {
public:
    // `open` runs on the reading thread, and so does every call of the
    // source it returns (a database connection belongs to the thread that
    // made it). The rows are read ahead, at most `ahead` of them.
    using Opener = std::function<std::unique_ptr<ImportSource>()>;
    explicit BackgroundSource(Opener open, int ahead = 1024);
    // Cancels a reading still under way; a reading thread still blocked
    // in its source ends on its own once the source answers.
    ~BackgroundSource() override;
    BackgroundSource(const BackgroundSource&) = delete;
    BackgroundSource& operator=(const BackgroundSource&) = delete;

    // Wait, with the events of the calling thread handled meanwhile. They
    // throw what the source threw (SourceError), or ReadCancelled once
    // cancel() was called.
    QStringList columns() const override;
    bool next(QVariantList& row) override;
    double progress() const override;

    // Cancels the reading: the waiting calls return at once (throwing
    // ReadCancelled) and the source is interrupted. From the waiting
    // thread (a Cancel button's handler) or any other.
    void cancel();
    void interrupt() override { cancel(); }

private:
    struct Shared;
    void waitFor(const std::function<bool()>& ready) const;

    std::shared_ptr<Shared> m_shared;
};

} // namespace kelmora::exchange
