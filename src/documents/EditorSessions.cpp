#include "documents/EditorSessions.h"

int EditorSessions::begin(const std::optional<QString> &path)
{
    ++m_current;
    m_owners.insert(m_current, Owner{path});
    while (m_owners.size() > kRemembered)
        m_owners.erase(m_owners.begin());
    return m_current;
}

std::optional<EditorSessions::Owner> EditorSessions::ownerOf(int session) const
{
    const auto it = m_owners.constFind(session);
    return it == m_owners.constEnd() ? std::nullopt : std::optional<Owner>(*it);
}
