/*
 * Keeps each key's last failure reason, so a failure repeated with the same reason is not told
 * again.
 */
#include "documents/UnkeptCopies.h"

bool UnkeptCopies::failed(const QString &key, const QString &reason)
{
    const auto known = m_reasons.constFind(key);
    if (known != m_reasons.constEnd() && known.value() == reason)
        return false;
    m_reasons.insert(key, reason);
    return true;
}

void UnkeptCopies::settled(const QString &key)
{
    m_reasons.remove(key);
}
