#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/model/collection_tree.h"

namespace mp3skelno {

// What the "Плейлисты" branch's owner answers for its rows: playlist `list` of the branch (its
// row) and entry `row` of it.
class TPlaylistRows {
  public:
    virtual QString PlaylistName(int list) const = 0;
    // As a track row answers for `role`.
    virtual QVariant EntryData(int list, int row, int role) const = 0;
    // The entry's track: the collection's when it holds the file; none for no such row.
    virtual const TTrackEntry* EntryTrack(int list, int row) const = 0;
    // The user renamed the playlist in place, or dropped the entry at `from` to stand at `to`.
    virtual bool RenamePlaylist(int list, const QString& name) = 0;
    virtual void MoveEntry(int list, int from, int to) = 0;
    // The user dropped the tree's row `dragged` (a track or a group) into playlist `list`, its
    // tracks to stand from `at` on (the end for -1).
    virtual void AddEntries(int list, int at, const QModelIndex& dragged) = 0;

  protected:
    ~TPlaylistRows() = default;
};

// Shows a TCollectionTree in TV1 without holding any state of its own: an index's internal
// pointer is its TTreeNode, and the tree's appends, removals and moves arrive as row inserts,
// removals and moves (never a reset, so the user's expanded nodes and selection stay). Edits in
// place go back to the tree as renames. A track out of reach is drawn dimmed, with a tooltip that
// says why; a track's tooltip also says how often and when it was played and when it came. The
// track playing has a play symbol before its text (a decoration, not part of the text). A screen
// reader hears a track row's performer and playing time after its text, and "сейчас играет"
// first for the track playing.
//
// Above the tree's branches, while the play queue holds tracks, stands the "Очередь" branch, one
// row per queued track. It is no part of the tree: its rows' data is asked of the queue's owner
// (SetQueueRows), NodeAt gives no node of it, and its rows move by drag and drop within it.
// A track or a group of the tree dragged onto the queue or a playlist is added there.
class TPanelReads;

class TCollectionTreeModel : public QAbstractItemModel, private TTreeObserver {
    Q_OBJECT

  public:
    explicit TCollectionTreeModel(TCollectionTree& tree, QObject* parent = nullptr);
    ~TCollectionTreeModel() override;

    // How a track row's playing time is read for its accessible description ("3:05"), off the
    // window's thread; tests put one that hangs.
    using TLengthRead = std::function<std::string(const std::string& path)>;
    void SetLengthRead(TLengthRead read) { read_length_ = std::move(read); }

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
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // The queue's rows: `data` answers for the row at `row` as for a track row, by role;
    // `move` is asked to move the entry at `from` so that it stands at `to` (a drop).
    void SetQueueRows(std::function<QVariant(int row, int role)> data,
                      std::function<void(int from, int to)> move);
    // Asked to queue the tracks of the tree's row `dragged` (a track or a group), dropped to
    // stand from the queue's row `at` on (the end for -1).
    void SetQueueDrop(std::function<void(const QModelIndex& dragged, int at)> drop) {
        queue_drop_ = std::move(drop);
    }
    // The queue's rows `first` to `first + count - 1` arrive or leave, or the one at `from` moves
    // to stand at `to`: `change` makes the change in what the data answers, between the model's
    // announcements. The branch comes with its first row and goes with its last.
    void InsertQueueRows(int first, int count, const std::function<void()>& change);
    void RemoveQueueRows(int first, int count, const std::function<void()>& change);
    void MoveQueueRow(int from, int to, const std::function<void()>& change);
    int QueueRows() const { return queue_rows_; }
    // Asks the views to draw the queue's rows again (their tracks' state changed).
    void QueueDataChanged();
    // The queue's row behind `index`; -1 for the branch's node and every other.
    int QueueRowAt(const QModelIndex& index) const;
    bool IsQueueBranch(const QModelIndex& index) const;
    // The branch's node or one of its rows.
    bool InQueue(const QModelIndex& index) const;
    QModelIndex QueueRowIndex(int row) const;
    // A change of the queue's or the playlists' rows is being announced: nothing of the tree
    // changed.
    bool ChangingQueue() const { return changing_queue_ != 0; }
    // Row `row` of `parent` in the tree's own terms: the top level has the queue's branch above.
    int TreeRow(int row, const QModelIndex& parent) const;

    // The playlists' rows, answered by `rows` (null: none), which must outlive the model or be
    // taken back.
    void SetPlaylistRows(TPlaylistRows* rows) { playlist_rows_ = rows; }
    // Playlists arrive (with `entries[i]` entries each, from `first` on) or leave, entries of
    // playlist `list` arrive or leave, one moves: announced around `change`, which makes the
    // change in what the owner answers. The branch comes with its first playlist and goes with
    // its last.
    void InsertPlaylists(int first, const std::vector<int>& entries,
                         const std::function<void()>& change);
    void RemovePlaylists(int first, int count, const std::function<void()>& change);
    void InsertEntries(int list, int first, int count, const std::function<void()>& change);
    void RemoveEntries(int list, int first, int count, const std::function<void()>& change);
    void MoveEntry(int list, int from, int to, const std::function<void()>& change);
    // Asks the views to draw the playlist's node and rows again.
    void PlaylistDataChanged(int list);
    int Playlists() const { return static_cast<int>(lists_.size()); }
    bool IsPlaylistsBranch(const QModelIndex& index) const;
    // The playlist whose node is `index`; -1 for every other row.
    int PlaylistAt(const QModelIndex& index) const;
    // The playlist and the entry of an entry's row; -1 and -1 for every other row.
    std::pair<int, int> EntryAt(const QModelIndex& index) const;
    // The branch's node, a playlist's node or an entry's row.
    bool InPlaylists(const QModelIndex& index) const;
    QModelIndex PlaylistIndex(int list) const;
    QModelIndex EntryIndex(int list, int row) const;
    // The track of an entry's row; none for every other row.
    const TTrackEntry* EntryTrack(const QModelIndex& index) const;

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
    // A track row's accessible description: its performer and playing time. The time comes from
    // a read of the file off the window's thread, asked for here; until it is known the
    // description has the performer only, and the row's description changes when it comes.
    QString TrackDescription(const TTreeNode& node) const;
    void RequestLength(const std::string& path) const;
    void LengthRead(const std::string& path, std::string length);
    // The node's text as the window shows it: a fixed node's first text in the window's language.
    QString ShownText(const TTreeNode& node) const;

    // The rows of the tree's top node stand below the queue's branch while it is shown.
    int TopOffset() const { return queue_rows_ > 0 ? 1 : 0; }
    // The row of the playlists' branch, after the tree's own.
    int PlaylistsRow() const;
    QModelIndex PlaylistsBranchIndex() const;
    // The playlist of a node's or an entry's internal pointer; -1 for none.
    int ListOfNode(const void* pointer) const;
    int ListOfEntry(const void* pointer) const;
    int RowOf(const TTreeNode& node) const;
    // A track's or a group's row of the tree, not a branch's root: what may be dragged to the
    // queue or a playlist.
    bool DraggableTreeRow(const QModelIndex& index) const;
    // The tree's row a drag of this window carries; invalid for any other data.
    QModelIndex DraggedTreeRow(const QMimeData& data) const;

    TCollectionTree& tree_;
    std::string playing_file_;
    QIcon playing_icon_;
    int queue_rows_ = 0;
    int changing_queue_ = 0;
    std::function<QVariant(int, int)> queue_data_;
    std::function<void(int, int)> queue_move_;
    std::function<void(const QModelIndex&, int)> queue_drop_;
    // The internal pointers of the queue's branch node and of its rows: a row's place is its row.
    char branch_tag_ = 0;
    char row_tag_ = 0;
    // The playlists' likewise: the branch's node, then each playlist's node and its rows, which
    // keep their tags while playlists before them come and go.
    struct TListTags {
        int entries = 0;
        char node = 0;
        char entry = 0;
    };
    char playlists_tag_ = 0;
    std::vector<std::unique_ptr<TListTags>> lists_;
    TPlaylistRows* playlist_rows_ = nullptr;
    // Playing times read for descriptions, by path; an empty text for a file that could not be
    // read. Asked for from data(), hence mutable.
    TLengthRead read_length_;
    mutable std::unordered_map<std::string, std::string> lengths_;
    mutable std::string length_asked_;  // the read running or waiting, if any
    std::unique_ptr<TPanelReads> length_reads_;
    // A read that has not answered in time gives its thread up to the next row's.
    mutable QTimer length_wait_;
};

}  // namespace mp3skelno
