// Polls the inbox of the data folder given as its argument, as the timer of a running
// application does, until the inbox holds no operation file and nothing is left claimed. The kill tests end it at
// random moments.

#include <cstdio>

#include "compliance/operations/inbox/inbox.h"
#include "compliance/register/register_file.h"
#include "support/fake_window.h"
#include "support/sessions.h"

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
    // As start-up does: what an interrupted poll left claimed and recorded is archived.
    velmora::testing::archive_recorded_claims(session.data_dir, session.state.events, velmora::now_unix_seconds());
    session.state.settings.monitoring = true;
    velmora::testing::FakeWindow window;
    for (;;) {
        velmora::poll_inbox(&window, session);
        if (!session.state.settings.monitoring) {
            std::fprintf(stderr, "%s\n", window.status_text_.c_str());
            return 1;
        }
        if (velmora::files_waiting(session.data_dir) == 0) return 0;
    }
}
