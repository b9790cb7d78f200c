// numyx register and unregister: the library's own registration entry points.
#include "Command.h"
#include "Session.h"

namespace {

// Serves two commands with one class: the flag given by the factory picks the name, the
// description and the library call. Running either loads the library but opens no store.
class Registration : public Command {
public:
    explicit Registration(bool add)
        : Command(add ? QStringLiteral("register") : QStringLiteral("unregister"),
                  add ? QStringLiteral("write the library's registration")
                      : QStringLiteral("remove the library's registration"))
        , m_add(add) {}

protected:
    int execute(const Line&, Session& session) const override {
        loader::Library& lib = session.library();
        // A failure status becomes a Refusal whose message begins with the word chosen here, such
        // as "registering failed".
        refuseOnFailure(m_add ? lib.registerServer() : lib.unregisterServer(),
                        m_add ? "registering" : "unregistering");
        return 0;
    }

private:
    bool m_add;
};

} // namespace

std::unique_ptr<Command> makeRegister() {
    return std::make_unique<Registration>(true);
}

std::unique_ptr<Command> makeUnregister() {
    return std::make_unique<Registration>(false);
}
