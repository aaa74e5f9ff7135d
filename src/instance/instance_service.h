#pragma once

#include <QByteArrayList>
#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <string>
#include <vector>

namespace mp3skelno {

// The running program's place on the session bus: it holds the bus name org.mp3skelno.Skelno and
// serves the method Open(aay paths) at /org/mp3skelno/Skelno, through which a second start hands
// over its files and folders. Paths travel as bytes, so names that are not UTF-8 arrive intact.
// Calls from another user, and paths that are relative or hold a NUL, are refused. main owns it.
class TInstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mp3skelno.Skelno")

  public:
    static const QString kServiceName;
    static const QString kObjectPath;
    static const QString kInterface;

    explicit TInstanceService(QDBusConnection bus);
    ~TInstanceService() override;

    // Takes the bus name and serves Open. False when there is no bus or another program holds
    // the name already.
    bool Register();

  signals:
    // A caller asked to open `paths` (absolute, the file system's bytes). Emitted after the
    // call is answered, so that a long search does not keep the caller waiting.
    void OpenRequested(const std::vector<std::string>& paths);

  public slots:
    Q_SCRIPTABLE void Open(const QByteArrayList& paths);

  private:
    QDBusConnection bus_;
    bool registered_ = false;
};

// Hands `paths` (absolute) to the program that holds the name on `bus`. False when there is no
// bus, nobody holds the name, or the holder does not answer in time: the caller then opens its
// own window.
bool HandOverToRunningInstance(const QDBusConnection& bus, const std::vector<std::string>& paths);

}  // namespace mp3skelno
