/*
 * Answers D-Bus property reads and writes on behalf of the service's other adaptors, using Qt's
 * meta-objects instead of a property table of its own. A call picks its adaptor by interface name;
 * with an empty name the adaptors are gone through in child order. They are looked up afresh for
 * each call, so no list has to be kept in step. Errors go out through the service's FailCall,
 * after which the method returns an empty result. Writing differs from reading in that the service
 * must first allow the caller.
 */
#include "mpris/bus_properties.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QMetaProperty>
#include <QVector>

#include "mpris/mpris_service.h"

namespace mp3skelno {
namespace {

// The service's adaptors that carry properties: every direct child adaptor but this one.
QVector<QDBusAbstractAdaptor*> PropertyAdaptors(const QObject& service, const QObject* self) {
    QVector<QDBusAbstractAdaptor*> adaptors;
    for (QDBusAbstractAdaptor* adaptor :
         service.findChildren<QDBusAbstractAdaptor*>(Qt::FindDirectChildrenOnly)) {
        // The properties adaptor is itself a child of the service, so without this test a call
        // that names no interface would search it too.
        if (adaptor != self) {
            adaptors.push_back(adaptor);
        }
    }
    return adaptors;
}

QString InterfaceOf(const QDBusAbstractAdaptor& adaptor) {
    const QMetaObject* meta = adaptor.metaObject();
    // The name comes from the adaptor class's Q_CLASSINFO entry; a class without one gives an
    // empty name.
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    return index < 0 ? QString() : QString::fromLatin1(meta->classInfo(index).value());
}

// "Interface.Property" as QtDBus names a property in its errors.
QString QualifiedName(const QString& interface_name, const QString& property_name) {
    return interface_name.isEmpty() ? property_name : interface_name + u'.' + property_name;
}

void ReadAll(const QDBusAbstractAdaptor& adaptor, QVariantMap& values) {
    const QMetaObject* meta = adaptor.metaObject();
    // Property indices count the inherited ones first, so starting at the base class's count
    // leaves out QObject's objectName.
    for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount(); i < meta->propertyCount();
         ++i) {
        const QMetaProperty property = meta->property(i);
        // A value whose type has no D-Bus signature cannot be marshalled into the reply, so the
        // property is left out and the rest still go through.
        if (!property.isReadable() || !property.metaType().isValid() ||
            QDBusMetaType::typeToSignature(property.metaType()) == nullptr) {
            continue;
        }
        if (QVariant value = property.read(&adaptor); value.isValid()) {
            // An equal key is replaced: when GetAll gathers several adaptors into one map, the
            // last one that has a name supplies its value.
            values.insert(QString::fromLatin1(property.name()), std::move(value));
        }
    }
}

// Outcomes are returned, not reported, so that Set can go on to the next adaptor after kNotFound
// and send at most one error at the end.
enum class TWrite { kDone, kNotFound, kReadOnly, kFailed };

TWrite Write(QDBusAbstractAdaptor& adaptor, const QString& property_name, QVariant value) {
    const QMetaObject* meta = adaptor.metaObject();
    const int index = meta->indexOfProperty(property_name.toUtf8().constData());
    if (index < 0) {
        return TWrite::kNotFound;
    }
    const QMetaProperty property = meta->property(index);
    // Tested before the write so that the caller gets the read-only error and not the general
    // failure.
    if (!property.isWritable()) {
        return TWrite::kReadOnly;
    }
    // A value of a composite D-Bus type arrives still marshalled.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        // Makes a default value of the property's own type and demarshalls into its storage. Basic
        // types such as a double or a string arrive as plain values and skip this.
        QVariant plain{property.metaType()};
        if (!QDBusMetaType::demarshall(qvariant_cast<QDBusArgument>(value), plain.metaType(),
                                       plain.data())) {
            return TWrite::kFailed;
        }
        value = std::move(plain);
    }
    // QMetaProperty::write converts the value where Qt knows how; a type it cannot convert ends as
    // kFailed.
    return property.write(&adaptor, std::move(value)) ? TWrite::kDone : TWrite::kFailed;
}

}  // namespace

// The service is the Qt parent as well as the stored pointer: that makes this object one of its
// adaptors and leaves its deletion to the service.
TBusProperties::TBusProperties(TMprisService* service)
    : QDBusAbstractAdaptor(service), service_(service) {}

// Null means that the call has already been failed with UnknownInterface, so callers return
// without reporting anything more.
QDBusAbstractAdaptor* TBusProperties::AdaptorOf(const QString& interface_name) {
    for (QDBusAbstractAdaptor* adaptor : PropertyAdaptors(*service_, this)) {
        if (InterfaceOf(*adaptor) == interface_name) {
            return adaptor;
        }
    }
    service_->FailCall(QDBusError::UnknownInterface,
                       QStringLiteral("Interface %1 was not found in object %2")
                           .arg(interface_name, QString::fromLatin1(TMprisService::kObjectPath)));
    return nullptr;
}

void TBusProperties::PropertyNotFound(const QString& interface_name, const QString& property_name) {
    service_->FailCall(QDBusError::UnknownProperty,
                       QStringLiteral("Property %1 was not found in object %2")
                           .arg(QualifiedName(interface_name, property_name),
                                QString::fromLatin1(TMprisService::kObjectPath)));
}

QDBusVariant TBusProperties::Get(const QString& interface_name, const QString& property_name) {
    if (interface_name.isEmpty()) {
        // No interface named: the first adaptor that has the property.
        const QByteArray name = property_name.toUtf8();
        for (const QDBusAbstractAdaptor* adaptor : PropertyAdaptors(*service_, this)) {
            const int index = adaptor->metaObject()->indexOfProperty(name.constData());
            if (index >= 0) {
                return QDBusVariant(adaptor->metaObject()->property(index).read(adaptor));
            }
        }
        AdaptorOf(interface_name);  // says that there is no such interface, as QtDBus does
        return {};
    }
    const QDBusAbstractAdaptor* adaptor = AdaptorOf(interface_name);
    if (adaptor == nullptr) {
        return {};
    }
    const QVariant value = adaptor->property(property_name.toUtf8().constData());
    // QObject::property gives an invalid value for a name it does not know, which is what tells a
    // missing property here.
    if (!value.isValid()) {
        PropertyNotFound(interface_name, property_name);
        return {};
    }
    return QDBusVariant(value);
}

void TBusProperties::Set(const QString& interface_name, const QString& property_name,
                         const QDBusVariant& value) {
    // Stands before the lookup, so a refused caller causes no write and gets none of the errors
    // below.
    if (!service_->CallerAllowed()) {
        return;
    }
    // This start value remains when no adaptor has the property, or there is no adaptor at all,
    // and so ends in UnknownProperty.
    TWrite result = TWrite::kNotFound;
    if (interface_name.isEmpty()) {
        for (QDBusAbstractAdaptor* adaptor : PropertyAdaptors(*service_, this)) {
            result = Write(*adaptor, property_name, value.variant());
            // The first adaptor that has the property settles the call, even when it is read-only
            // or the write fails; a later one with the same name is not tried.
            if (result != TWrite::kNotFound) {
                break;
            }
        }
    } else if (QDBusAbstractAdaptor* adaptor = AdaptorOf(interface_name)) {
        result = Write(*adaptor, property_name, value.variant());
    } else {
        // AdaptorOf has reported the unknown interface; going on with kNotFound would send a
        // second error.
        return;
    }
    const QString name = QualifiedName(interface_name, property_name);
    switch (result) {
        case TWrite::kDone:
            return;
        case TWrite::kNotFound:
            PropertyNotFound(interface_name, property_name);
            return;
        case TWrite::kReadOnly:
            service_->FailCall(QDBusError::PropertyReadOnly,
                               QStringLiteral("Property %1 is read-only").arg(name));
            return;
        case TWrite::kFailed:
            service_->FailCall(QDBusError::InternalError, QStringLiteral("Internal error"));
            return;
    }
}

QVariantMap TBusProperties::GetAll(const QString& interface_name) {
    QVariantMap values;
    if (interface_name.isEmpty()) {
        for (const QDBusAbstractAdaptor* adaptor : PropertyAdaptors(*service_, this)) {
            ReadAll(*adaptor, values);
        }
    } else if (const QDBusAbstractAdaptor* adaptor = AdaptorOf(interface_name)) {
        // For an unknown interface this is not reached, and the map goes back empty after the
        // error.
        ReadAll(*adaptor, values);
    }
    return values;
}

}  // namespace mp3skelno
