// Polls the inbox of the data folder given as its argument, as the timer of a running
// application does, until the inbox holds no operation file. The kill tests end it at
// random moments.

#include <cstdio>

#include "compliance/operations/inbox.h"
#include "compliance/register/register_file.h"
#include "support/fake_window.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: inbox_poll_driver CARTELLA_DATI\n");
        return 2;
    }
    velmora::Session session;
    session.data_dir = argv[1];
    velmora::RegisterLoad load = velmora::load_register(session.data_dir);
    session.state = std::move(load.state);
    session.keep_register_aside = load.keep_file_aside;
    session.state.settings.monitoring = true;
    velmora::testing::FakeWindow window;
    for (;;) {
        velmora::poll_inbox(&window, session);
        if (!session.state.settings.monitoring) {
            std::fprintf(stderr, "%s\n", window.status_text_.c_str());
            return 1;
        }
        const velmora::InboxReading left = velmora::read_inbox(session.data_dir);
        if (left.failure) return 1;
        if (left.files.empty()) return 0;
    }
}
