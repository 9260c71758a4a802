import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavrixNotes

ApplicationWindow {
    id: window
    width: 1280
    height: 800
    minimumWidth: 360
    minimumHeight: 480
    visible: true
    title: "Tavrix Notes · Pemvane"
    color: Theme.background

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.primary
    Material.primary: Theme.primary

    TavrixLoadingPage {
        anchors.fill: parent
        title: "Tavrix Notes yükleniyor…"
        subtitle: "Oturum ve API ile güvenli bağlantı kuruluyor."
    }
}
