#pragma once

// org.freedesktop.DBus.Properties for the service's object, over the generated adaptors. QtDBus
// answers Get, Set and GetAll itself, but without the context of the call, so a setter cannot
// tell who wrote; answered here, a write passes the service's caller check before it reaches an
// adaptor, as every method call does. Reads and errors are answered as QtDBus answers them.

#include <QDBusAbstractAdaptor>
#include <QDBusVariant>
#include <QString>
#include <QVariantMap>

namespace mp3skelno {

class TMprisService;

class TBusProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // QtDBus lists the interface on every object already; an empty text keeps it listed once.
    Q_CLASSINFO("D-Bus Introspection", "")

  public:
    explicit TBusProperties(TMprisService* service);

  public slots:
    QDBusVariant Get(const QString& interface_name, const QString& property_name);
    void Set(const QString& interface_name, const QString& property_name,
             const QDBusVariant& value);
    QVariantMap GetAll(const QString& interface_name);

  private:
    // The service's adaptor of `interface_name`; null, after the error reply, when there is none.
    QDBusAbstractAdaptor* AdaptorOf(const QString& interface_name);
    // Fails the call with UnknownProperty.
    void PropertyNotFound(const QString& interface_name, const QString& property_name);

    TMprisService* service_;
};

}  // namespace mp3skelno
