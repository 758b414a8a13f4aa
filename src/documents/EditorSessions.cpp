#include "documents/EditorSessions.h"

#include <iterator>

int EditorSessions::begin(const std::optional<QString> &path, qint64 keysHanded, qint64 keysHandled)
{
    ++m_current;
    m_owners.insert(m_current, Owner{path, keysHanded});
    // The oldest session goes only once every key typed in it was handled: its keys are those
    // handed before the next session began.
    while (m_owners.size() > kRemembered && std::next(m_owners.begin())->keysBefore <= keysHandled)
        m_owners.erase(m_owners.begin());
    return m_current;
}

std::optional<EditorSessions::Owner> EditorSessions::ownerOf(int session) const
{
    const auto it = m_owners.constFind(session);
    return it == m_owners.constEnd() ? std::nullopt : std::optional<Owner>(*it);
}

std::optional<EditorSessions::Owner> EditorSessions::ownerOfKey(qint64 key) const
{
    // Sessions begin in order, each after the keys handed before it: the last one begun before
    // the key was handed is its document's.
    for (auto it = m_owners.constEnd(); it != m_owners.constBegin();) {
        --it;
        if (it->keysBefore < key)
            return *it;
    }
    return std::nullopt;
}

void EditorSessions::documentMoved(const std::optional<QString> &from, const QString &to, int upTo)
{
    for (auto it = m_owners.begin(); it != m_owners.end() && it.key() <= upTo; ++it)
        if (it->path == from)
            it->path = to;
}
