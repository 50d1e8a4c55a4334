#include "afx/afxexcept.h"

#include <cstring>

#include "afx/afxapp.h"
#include "afx/afxres.h"

void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::LoadMessage(UINT id, LPTSTR buffer, UINT maxError, PUINT helpContext)
{
    if (helpContext)
        *helpContext = 0;
    if (!buffer || maxError == 0)
        return FALSE;
    // A stack buffer: this runs when memory may be exhausted.
    char text[512];
    int got = ::LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
    if (got <= 0 && AfxGetInstanceHandle() != AfxGetResourceHandle())
        got = ::LoadStringA(AfxGetInstanceHandle(), id, text, sizeof text);
    if (got <= 0) {
        *buffer = '\0';
        return FALSE;
    }
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(got), maxError - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return TRUE;
}

BOOL CException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext) const
{
    if (helpContext)
        *helpContext = 0;
    if (buffer && maxError > 0)
        *buffer = '\0';
    return FALSE;
}

int CException::ReportError(UINT type, UINT messageId) const
{
    char text[512];
    if (GetErrorMessage(text, sizeof text, nullptr))
        return AfxMessageBox(text, type);
    return AfxMessageBox(messageId != 0 ? messageId : AFX_IDP_NO_ERROR_AVAILABLE, type);
}

BOOL CMemoryException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext) const
{
    return LoadMessage(AFX_IDP_FAILED_MEMORY_ALLOC, buffer, maxError, helpContext);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext) const
{
    return LoadMessage(AFX_IDS_NOT_SUPPORTED_EXCEPTION, buffer, maxError, helpContext);
}

BOOL CResourceException::GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext) const
{
    return LoadMessage(AFX_IDS_RESOURCE_EXCEPTION, buffer, maxError, helpContext);
}

void AfxThrowMemoryException()
{
    // Preallocated: throwing must not need the memory that has just run out.
    static CMemoryException out_of_memory(FALSE);
    throw &out_of_memory;
}

void AfxThrowNotSupportedException()
{
    throw new CNotSupportedException;
}

void AfxThrowResourceException()
{
    throw new CResourceException;
}

void AfxThrowUserException()
{
    throw new CUserException;
}
