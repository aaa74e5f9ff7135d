// The floor the window program's start is measured against: the least a Qt Widgets program does
// to show a tree of a collection's size. A main window holding a tree view over a flat model of
// ROWS top-level rows (their texts made when drawn, nothing held per row), shown; once the view's
// first paint is done, "shown" goes to standard output and the program ends, as the window
// program does with MP3SKELNO_QUIT_WHEN_SHOWN set.
//
//   window_floor ROWS
#include <QAbstractListModel>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>

namespace {

class TFlatRows : public QAbstractListModel {
  public:
    explicit TFlatRows(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) {
            return {};
        }
        return QStringLiteral("Исполнитель %1 - Альбом").arg(index.row());
    }

  private:
    int rows_;
};

class TQuitWhenShown : public QObject {
  public:
    explicit TQuitWhenShown(QWidget& viewport) : QObject(&viewport) {
        viewport.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: window_floor ROWS\n", stderr);
        return 2;
    }
    const int rows = std::atoi(argv[1]);
    QApplication app(argc, argv);
    TFlatRows model(rows);
    QMainWindow window;
    auto* view = new QTreeView(&window);
    view->setUniformRowHeights(true);
    view->setModel(&model);
    window.setCentralWidget(view);
    new TQuitWhenShown(*view->viewport());
    window.show();
    return app.exec();
}
