// The framework's exceptions. They are thrown as pointers and caught as CException*:
//     catch (CException* e) { ...; e->Delete(); }
#pragma once

#include "afx/afxstr.h"

class CException {
public:
    CException() = default;
    explicit CException(BOOL autoDelete) : m_bAutoDelete(autoDelete) {}
    virtual ~CException() = default;
    CException(const CException&) = delete;
    CException& operator=(const CException&) = delete;

    // Frees an exception that was created with new; does nothing for a static one.
    void Delete();
    // Copies the description into buffer (at most maxError - 1 characters and a null); FALSE
    // when the exception has none.
    virtual BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const;
    // Shows the description in a framework message box, or the string messageId when there is
    // none ("No error message is available." when that is 0). Returns the box's result.
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;

protected:
    // Fills buffer with string id of the framework's resources.
    static BOOL LoadMessage(UINT id, LPTSTR buffer, UINT maxError, PUINT helpContext);

    BOOL m_bAutoDelete = TRUE;
};

// Memory is exhausted. The one instance that is thrown is static (nothing can be allocated at
// that point), so Delete() leaves it alone.
class CMemoryException : public CException {
public:
    CMemoryException() = default;
    explicit CMemoryException(BOOL autoDelete) : CException(autoDelete) {}
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

class CNotSupportedException : public CException {
public:
    CNotSupportedException() = default;
    explicit CNotSupportedException(BOOL autoDelete) : CException(autoDelete) {}
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

class CResourceException : public CException {
public:
    CResourceException() = default;
    explicit CResourceException(BOOL autoDelete) : CException(autoDelete) {}
    BOOL GetErrorMessage(LPTSTR buffer, UINT maxError, PUINT helpContext = nullptr) const override;
};

// The user has already been told (a validation message): reporters stay silent.
class CUserException : public CException {
public:
    CUserException() = default;
    explicit CUserException(BOOL autoDelete) : CException(autoDelete) {}
};

[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowResourceException();
[[noreturn]] void AfxThrowUserException();
