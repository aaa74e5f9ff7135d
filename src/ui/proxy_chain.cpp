/*
 * Translates an index down through stacked proxy models and back up, one layer at a time.
 */
#include "ui/proxy_chain.h"

#include <QAbstractProxyModel>

namespace mp3skelno {

QModelIndex BelowProxies(const QAbstractItemModel& model, const QModelIndex& index) {
    QModelIndex below = index;
    const QAbstractItemModel* at = &model;
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at)) {
        below = proxy->mapToSource(below);
        at = proxy->sourceModel();
    }
    return below;
}

QModelIndex ThroughProxies(const QAbstractItemModel& model, const QModelIndex& index) {
    const auto* proxy = qobject_cast<const QAbstractProxyModel*>(&model);
    if (proxy == nullptr) {
        return index;
    }
    // The recursion starts at the bottom model, so each proxy maps an index of its own source
    // model, as mapFromSource requires; an index lost in a lower layer ends the climb.
    const QModelIndex source = ThroughProxies(*proxy->sourceModel(), index);
    if (!source.isValid()) {
        return {};
    }
    for (QModelIndex up = source.parent(); up.isValid(); up = up.parent()) {
        if (!proxy->mapFromSource(up).isValid()) {
            return {};
        }
    }
    return proxy->mapFromSource(source);
}

}  // namespace mp3skelno
