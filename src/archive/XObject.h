/*
 * Keeps the fields of one archived word behind a property interface. Getters and setters copy
 * values through two shared templates, so a caller never holds a reference into the stored record.
 * A plain record can seed the object, and a free function turns an object back into one.
 */
#pragma once

#include "IXObject.h"
#include "platform/component/ComObject.h"

namespace dv {

// The plain fields of one archived word.
struct Record {
    QString note;
    QString word;
    com::VariantBool sent = com::VARIANT_FALSE;
    std::int32_t numeric = 0;
    QString cypher;
    // Compares all five fields, so records that differ only in their sent mark are unequal.
    friend bool operator==(const Record&, const Record&) = default;
};

// A record holder with no behaviour of its own.
class XObject : public com::ComObject<IXObject> {
public:
    XObject() = default;
    explicit XObject(Record r)
        : m_r(std::move(r)) {}

    com::HRESULT get_Cypher(QString* pVal) override { return out(pVal, m_r.cypher); }
    com::HRESULT put_Cypher(const QString& v) override { return in(m_r.cypher, v); }
    com::HRESULT get_Numeric(std::int32_t* pVal) override { return out(pVal, m_r.numeric); }
    com::HRESULT put_Numeric(std::int32_t v) override { return in(m_r.numeric, v); }
    com::HRESULT get_Sent(com::VariantBool* pVal) override { return out(pVal, m_r.sent); }
    com::HRESULT put_Sent(com::VariantBool v) override { return in(m_r.sent, v); }
    com::HRESULT get_Word(QString* pVal) override { return out(pVal, m_r.word); }
    com::HRESULT put_Word(const QString& v) override { return in(m_r.word, v); }
    com::HRESULT get_Note(QString* pVal) override { return out(pVal, m_r.note); }
    com::HRESULT put_Note(const QString& v) override { return in(m_r.note, v); }

private:
    // A null target gives E_POINTER and nothing is written.
    template <class T> static com::HRESULT out(T* p, const T& v) {
        if (!p)
            return com::E_POINTER;
        *p = v;
        return com::S_OK;
    }
    // Stores the value unchecked and cannot report a bad one, so limits on words or numbers must
    // be applied by the caller.
    template <class T> static com::HRESULT in(T& field, const T& v) {
        field = v;
        return com::S_OK;
    }

    Record m_r;
};

// Reads an object's five properties into a record.
Record readRecord(IXObject& obj);

} // namespace dv
