#pragma once
// The web-view pass of a dashboard build: every TagImages row of the panel
// whose ImageNotes holds a web address ("://") becomes a web view
// "WebBrowser" + ID showing that address. Run only while the editor is closed.
namespace qr {

class PanelHost;

void WebViewPass(PanelHost& host);

// Plugs the pass into the host's build.
void installWebViews(PanelHost& host);

} // namespace qr
