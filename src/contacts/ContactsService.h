#pragma once

#include "ContactKeys.h"
#include "ContactStore.h"
#include "Observable.h"
#include "Operation.h"
#include "RecordListModel.h"
#include "SharedInstance.h"

#include <QCoroTask>
#include <QObject>
#include <QThreadPool>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

// Duplicate contacts: the access state, the groups of the last finished scan, the number of
// contacts and the text of the last merge or failed read. Main thread only; QML reads it as the
// singleton ContactsService (module Clearnook.Contacts).
class ContactsService : public QObject, public SharedInstance<ContactsService>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool isAuthorized READ isAuthorized NOTIFY statusChanged)
    Q_PROPERTY(RecordListModelBase *groups READ groupsModel CONSTANT)
    Q_PROPERTY(double totalContacts READ totalContactsValue NOTIFY totalContactsChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(QVariant lastMessage READ lastMessageValue WRITE setLastMessageValue NOTIFY lastMessageChanged)

public:
    // No default argument: QML would build its own service with it instead of asking create().
    explicit ContactsService(QObject *parent, const QString &storeFolder = ContactStore::defaultFolder());

    int status() const { return m_status; }
    bool isAuthorized() const { return m_status == ContactStore::Authorized; }
    const QList<ContactGroup> &groups() const { return m_groups.items(); }
    qint64 totalContacts() const { return m_totalContacts; }
    bool isScanning() const { return m_isScanning; }
    bool hasScanned() const { return m_hasScanned; }
    std::optional<QString> lastMessage() const { return m_lastMessage; }
    void setLastMessage(std::optional<QString> value) { m_lastMessage.set(std::move(value)); }

    QCoro::Task<> requestAccess();
    // Reads every contact and rebuilds the groups; returns at once without access or while a
    // scan runs.
    QCoro::Task<> scan();
    // True when the group is done with (merged, maybe with cards left, or found a single card).
    QCoro::Task<bool> merge(ContactGroup group);
    // Every group of the moment, one after another.
    QCoro::Task<> mergeAll();

    // QML entry points: each starts its operation and returns at once.
    Q_INVOKABLE void startRequestingAccess();
    Q_INVOKABLE void startScan();
    // `group`: a record of the groups model (the page's copy).
    Q_INVOKABLE void startMerge(const QVariant &group);
    Q_INVOKABLE void startMergeAll();

    RecordListModelBase *groupsModel() { return &m_groups; }
    double totalContactsValue() const { return double(m_totalContacts); }
    QVariant lastMessageValue() const { return m_lastMessage.get() ? QVariant(*m_lastMessage.get()) : QVariant(); }
    void setLastMessageValue(const QVariant &value)
    {
        setLastMessage(value.isNull() ? std::nullopt : std::optional<QString>(value.toString()));
    }

signals:
    void statusChanged();
    void totalContactsChanged();
    void isScanningChanged();
    void hasScannedChanged();
    void lastMessageChanged();

private:
    std::shared_ptr<ContactStore> m_store;
    Observable<int> m_status{[this] { emit statusChanged(); }, int(ContactStore::authorizationStatus())};
    RecordListModel<ContactGroup> m_groups;
    Observable<qint64> m_totalContacts{[this] { emit totalContactsChanged(); }};
    Observable<bool> m_isScanning{[this] { emit isScanningChanged(); }};
    Observable<bool> m_hasScanned{[this] { emit hasScannedChanged(); }};
    Observable<std::optional<QString>> m_lastMessage{[this] { emit lastMessageChanged(); }};

    // The long operations (platform/Operation.h). A scan asked for while one runs returns at once:
    // the published groups always come from one finished fetch.
    Operation m_scan{QStringLiteral("contacts scan"), [this](bool busy) { m_isScanning.set(busy); },
                     Operation::SecondStart::ReturnsAtOnce};
    Operation m_access{QStringLiteral("contacts access request"), [](bool) {}};
    Operation m_merging{QStringLiteral("merge of every contact group"), [](bool) {}};
    Operation m_mergingOne{QStringLiteral("merge of a contact group"), [](bool) {}};
    QCoro::Task<> mergeOne(ContactGroup group);
    // The merges' one worker: they run in the order asked, never beside each other.
    QThreadPool m_mergeQueue;
};
