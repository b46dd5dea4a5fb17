#include "ContactsService.h"

#include "ContactMerge.h"
#include "ContactsLog.h"
#include "Locale.h"
#include "UnfinishedWork.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

ContactsService::ContactsService(QObject *parent, const QString &storeFolder)
    : QObject(parent),
      m_store(std::make_shared<ContactStore>(storeFolder)),
      m_groups(this)
{
    m_mergeQueue.setMaxThreadCount(1);
}

QCoro::Task<> ContactsService::requestAccess()
{
    const Operation::Run run = m_access.start();
    auto work = QtConcurrent::run([] { ContactStore::requestAccess(); });
    co_await work;
    if (run.stopped())
        co_return;
    m_status.set(int(ContactStore::authorizationStatus()));
    if (isAuthorized())
        co_await scan();
}

QCoro::Task<> ContactsService::scan()
{
    // Access may have been taken back in the settings since the last look.
    m_status.set(int(ContactStore::authorizationStatus()));
    if (!isAuthorized())
        co_return;
    const Operation::Run run = m_scan.start();
    if (!run)
        co_return;

    struct Result {
        ContactStore::Fetched fetched;
        QList<ContactGroup> groups;
        qsizetype total = 0; // cards read
    };
    // The grouping is pure and goes with the fetch, so that a large book never holds up the window.
    auto work = QtConcurrent::run([store = m_store] {
        Result result{store->fetch(ContactStore::Fields::Scan, true), {}, 0};
        result.total = result.fetched.contacts.size();
        // The cards go into their groups, not copied: nothing else keeps them.
        if (!result.fetched.error)
            result.groups = ContactKeys::findDuplicates(std::move(result.fetched.contacts), Locale::region());
        return result;
    });
    Result result = co_await work;
    if (run.stopped())
        co_return;

    if (result.fetched.error) {
        qCWarning(lcContacts).noquote() << "contacts not read after" << result.fetched.contacts.size()
                                        << "cards:" << ContactMerge::errorText(*result.fetched.error);
        // A part read is no answer: the last finished scan stays, and the failure is told while
        // access holds (without it the page shows the refused card instead).
        m_status.set(int(ContactStore::authorizationStatus()));
        if (isAuthorized())
            setLastMessage(QStringLiteral("Die Kontakte ließen sich nicht lesen: ")
                           + ContactMerge::errorText(*result.fetched.error));
        co_return;
    }
    m_totalContacts.set(result.total);
    m_groups.setItems(std::move(result.groups));
    m_hasScanned.set(true);
}

QCoro::Task<bool> ContactsService::merge(ContactGroup group)
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("contact merge")};
    // Off the main thread, so that a card of thousands of values never holds up the window; one
    // at a time in the order asked (a queue of one thread), so that merges never interleave.
    QPointer<ContactsService> self(this);
    auto work =
        QtConcurrent::run(&m_mergeQueue, [store = m_store, group] { return ContactMerge::merge(*store, group); });
    const ContactMerge::Outcome outcome = co_await work;
    if (!self)
        co_return outcome.done;
    if (outcome.done) {
        const QString id = group.id();
        QList<ContactGroup> kept;
        for (const ContactGroup &g : m_groups.items()) {
            if (g.id() != id)
                kept += g;
        }
        m_groups.setItems(std::move(kept));
        m_totalContacts.set(m_totalContacts - outcome.contactsRemoved);
    }
    if (outcome.message) {
        // Every text of a merge tells of a card that stayed or a change refused.
        qCInfo(lcContacts).noquote() << "merge of" << group.id() << (outcome.done ? "done:" : "failed:")
                                     << *outcome.message;
        setLastMessage(outcome.message);
    }
    co_return outcome.done;
}

QCoro::Task<> ContactsService::mergeAll()
{
    const UnfinishedWork::Guard unfinished{QStringLiteral("merge of every contact group")};
    const Operation::Run run = m_merging.start();
    const QList<ContactGroup> snapshot = m_groups.items();
    for (const ContactGroup &group : snapshot) {
        co_await merge(group);
        if (run.stopped())
            co_return;
    }
}

void ContactsService::startRequestingAccess() { m_access.launch(requestAccess()); }

void ContactsService::startScan() { m_scan.launch(scan()); }

void ContactsService::startMerge(const QVariant &group)
{
    if (!group.canConvert<ContactGroup>())
        return;
    m_mergingOne.launch(mergeOne(group.value<ContactGroup>()));
}

QCoro::Task<> ContactsService::mergeOne(ContactGroup group) { co_await merge(std::move(group)); }

void ContactsService::startMergeAll() { m_merging.launch(mergeAll()); }
