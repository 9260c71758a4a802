import QtQml.Models
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TavrixNotes

// Privacy, terms of use and data deletion, in fixed Turkish texts (not localized); no state, no control.
Page {
    id: page
    objectName: "legalPage"

    background: Rectangle { color: Theme.background }
    header: ToolBar {
        background: null
        height: 56
        Label {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "GİZLİLİK VE YASAL"
            color: Theme.text
            font: Theme.titleLarge
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        ColumnLayout {
            id: column
            x: Math.max(16, (flick.width - width) / 2)
            y: 16
            width: Math.min(720, flick.width - 32)
            spacing: 14

            Repeater {
                model: ListModel {
                    ListElement {
                        title: "Gizlilik Sözleşmesi"
                        glyph: "security"
                        text: "Tavrix Notes, verilerinizin gizliliğine en üst düzeyde önem verir. Tüm notlarınız uçtan uca şifrelenmiş kanallar üzerinden senkronize edilir. Verileriniz üçüncü taraflarla paylaşılmaz. Uygulama içi analizler sadece deneyiminizi iyileştirmek için anonim olarak toplanır."
                    }
                    ListElement {
                        title: "Kullanım Şartları"
                        glyph: "gavel"
                        text: "Tavrix Notes hizmetlerini kullanarak, verilerinizin bulut sunucularımızda yedeklenmesini kabul etmiş olursunuz. Hesabınızın güvenliğinden siz sorumlusunuz. Yasa dışı içeriklerin depolanması hesabınızın askıya alınmasına neden olabilir."
                    }
                    ListElement {
                        title: "Veri Silme Politikası"
                        glyph: "delete_forever"
                        text: "Google Play politikaları gereği, istediğiniz an hesabınızı ve tüm verilerinizi uygulama içinden kalıcı olarak silebilirsiniz. Silme işlemi geri alınamaz ve tüm bulut yedekleriniz anında imha edilir."
                    }
                }
                InfoCard {
                    id: legalCard
                    required property string title
                    required property string glyph
                    required property string text
                    required property int index
                    Layout.fillWidth: true
                    padding: 20
                    ColumnLayout {
                        width: parent.width
                        spacing: 12
                        RowLayout {
                            spacing: 10
                            MaterialIcon { glyph: legalCard.glyph; size: 20; color: Theme.primary }
                            Label {
                                objectName: "legalTitle" + legalCard.index
                                Layout.fillWidth: true
                                // Language-independent capitals: "i" becomes "I", not "İ".
                                text: legalCard.title.toUpperCase()
                                color: Theme.text
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: 900
                                font.letterSpacing: Theme.tracking(text, 1.5)
                                horizontalAlignment: Text.AlignLeft
                            }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: legalCard.text
                            color: Theme.bodyMediumColor
                            font: Theme.bodyMedium
                            lineHeight: 1.6
                            wrapMode: Text.WordWrap
                            horizontalAlignment: Text.AlignLeft
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.preferredWidth: column.width
                Layout.topMargin: 16
                spacing: 4
                opacity: 0.5
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Tavrix Notes v1.0.0"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                    font.weight: 700
                }
                Label {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "© 2026 Pemvane · Tüm hakları saklıdır."
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
