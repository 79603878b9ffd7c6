// An environment variable changed for as long as the object lives, then put back as it was
// (set to its old value, or unset).
#pragma once

#include <cstdlib>
#include <string>

class TBTestEnvironment
{
public:
    // A null value unsets the variable.
    TBTestEnvironment(char const* name, char const* value) : m_name(name)
    {
        char const* old = getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        Set(value);
    }
    ~TBTestEnvironment()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    TBTestEnvironment(TBTestEnvironment const&) = delete;
    TBTestEnvironment& operator=(TBTestEnvironment const&) = delete;

    void Set(char const* value)
    {
        if (value)
            setenv(m_name.c_str(), value, 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};
