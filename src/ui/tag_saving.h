#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

#include "library/tag_edits.h"
#include "metadata/tag_writer.h"

class QWidget;

namespace mp3skelno {

class TCollection;

// Runs `work` on a thread of its own while a progress dialog over `parent` counts up to `count`
// and offers "Отмена"; the window's event loop runs meanwhile. `work` is handed a progress
// callback to call after each file: it answers false once the user cancelled (or `watch`, when
// given, answered false for that count; called on the worker). Returns when `work` has
// returned, and rethrows what it threw.
void RunWithProgress(QWidget& parent, const QString& label, std::size_t count,
                     const std::function<void(const TTagEditProgress&)>& work,
                     const TTagEditProgress& watch = {});

// A prepared batch written as above, then applied to the collection on the calling thread (the
// window's): the tree regroups at once. Files written before a cancel stay written; the rest
// are not touched. Throws what ApplyTagEdits throws.
std::vector<TTagWriteResult> SaveTagBatch(TCollection& collection, TTagEditBatch& batch,
                                          QWidget& parent, const TTagEditProgress& watch = {});

// The status line after a save: how many files were written, were already so, were refused.
QString TagSaveSummaryText(const std::vector<TTagWriteResult>& results, std::size_t asked);
// The files that could not be written, each with why; empty when there were none.
QString TagRefusalsText(const std::vector<TTagWriteResult>& results);

}  // namespace mp3skelno
