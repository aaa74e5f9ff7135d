#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include "library/model/collection_tree.h"

namespace mp3skelno {

// Shows a TCollectionTree in TV1 without holding any state of its own: an index's internal
// pointer is its TTreeNode, and the tree's appends, removals and moves arrive as row inserts,
// removals and moves (never a reset, so the user's expanded nodes and selection stay). Edits in
// place go back to the tree as renames. A track out of reach is drawn dimmed, with a tooltip that
// says why; a track's tooltip also says how often and when it was played and when it came. The
// track playing has a play symbol before its text (a decoration, not part of the text). A screen
// reader hears a track row's performer and playing time after its text, and "сейчас играет"
// first for the track playing.
class TCollectionTreeModel : public QAbstractItemModel, private TTreeObserver {
    Q_OBJECT

  public:
    explicit TCollectionTreeModel(TCollectionTree& tree, QObject* parent = nullptr);
    ~TCollectionTreeModel() override;

    // The node behind `index`; the invisible top node for an invalid index.
    const TTreeNode& NodeAt(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode& node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The file playing (the file system's bytes; empty for none): its track nodes, in every
    // branch, are marked with the play symbol.
    void SetPlayingFile(std::string path);
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // Rows are about to leave or move, and have left or moved: the view's current row may change
    // meanwhile without the user choosing anything.
    void RowsLeaving();
    void RowsLeft();

  private:
    void BeginAppend(const TTreeNode& parent, int first, int last) override;
    void EndAppend() override;
    void TextChanged(const TTreeNode& node) override;
    void TrackStateChanged(const TTreeNode& node) override;
    void BeginRemove(const TTreeNode& parent, int first, int last) override;
    void EndRemove() override;
    void BeginMove(const TTreeNode& from, int row, const TTreeNode& to, int to_row) override;
    void EndMove() override;

    void TellPlayingChanged(std::string_view path);
    bool Playing(const TTreeNode& node) const;
    // What a screen reader hears of the play symbol.
    static QString PlayingText();
    // A track row's tooltip: why it is out of reach, how often and when it was last played, when
    // it came; empty for other rows and a track with none of these.
    static QString TrackToolTip(const TTreeNode& node);
    // A track row's accessible description: its performer and playing time.
    static QString TrackDescription(const TTreeNode& node);
    // The node's text as the window shows it: a fixed node's first text in the window's language.
    QString ShownText(const TTreeNode& node) const;

    TCollectionTree& tree_;
    std::string playing_file_;
    QIcon playing_icon_;
};

}  // namespace mp3skelno
