#include "payload/own_texts.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "payload/catalogue.h"

namespace zan {

namespace {

struct Entry {
  OwnText id;
  const char* name;
  const char* group;
  std::array<const char*, kLanguages> text;  // English, German, French, Italian, Spanish
};

#define ZAN_TEXT(id, group, en, de, fr, it, es) \
  Entry {                                       \
    OwnText::id, #id, group, {                  \
      en, de, fr, it, es                        \
    }                                           \
  }

constexpr const char* kVerdicts = "Verdicts";
constexpr const char* kProbes = "What a port's probe found";
constexpr const char* kPortErrors = "Serial-port errors";
constexpr const char* kTable = "Port table and progress";
constexpr const char* kSignals = "The end on a signal";
constexpr const char* kWindow = "Window";
constexpr const char* kStrip = "Window: verdict strip, failed flash, row hints";
constexpr const char* kBench = "Bench table";
constexpr const char* kReleases = "Files that are no release";
constexpr const char* kUsage = "Bad usage";
constexpr const char* kList = "--list-ports";
constexpr const char* kLog = "Run log";
constexpr const char* kIdentify = "--identify";

// clang-format off
constexpr Entry kTexts[] = {
    ZAN_TEXT(kWhere, kVerdicts, "%1: ", "%1: ", "%1 : ", "%1: ", "%1: "),
    ZAN_TEXT(kPortAndDevice, kVerdicts, "COM%1 (%2)", "COM%1 (%2)", "COM%1 (%2)", "COM%1 (%2)", "COM%1 (%2)"),
    ZAN_TEXT(kNoDevice, kVerdicts, "no device", "kein Gerät", "aucun appareil", "nessun dispositivo", "ningún dispositivo"),
    ZAN_TEXT(kImageBoot, kVerdicts, "boot image", "Bootcode", "code de boot", "codice Boot", "código de boot"),
    ZAN_TEXT(kImageMain, kVerdicts, "main image", "Hauptcode", "code principal", "codice principale", "código principal"),
    ZAN_TEXT(kImageBytes, kVerdicts, "%1 %2 bytes", "%1 %2 Bytes", "%1 %2 octets", "%1 %2 byte", "%1 %2 bytes"),
    ZAN_TEXT(kAnd, kVerdicts, " and ", " und ", " et ", " e ", " y "),
    ZAN_TEXT(kSeconds, kVerdicts, "%1 s", "%1 s", "%1 s", "%1 s", "%1 s"),
    ZAN_TEXT(kFlashed, kVerdicts,
             "%1flashed %2 in %3; the modem code started",
             "%1in %3 geflasht: %2; der Modem-Code wurde gestartet",
             "%1flash réussi en %3 : %2 ; le code du modem a démarré",
             "%1aggiornamento riuscito in %3: %2; il codice del modem è partito",
             "%1actualización correcta en %3: %2; el código del modem arrancó"),
    ZAN_TEXT(kNotNeeded, kVerdicts,
             "%1up to date: the modem needs no update; nothing was programmed",
             "%1aktuell: Das Modem benötigt kein Update; es wurde nichts programmiert",
             "%1à jour : le modem n'a pas besoin de mise à jour ; rien n'a été programmé",
             "%1già aggiornato: il modem non necessita di aggiornamento; non è stato programmato nulla",
             "%1al día: el modem no necesita actualización; no se programó nada"),
    ZAN_TEXT(kImageNotTaken, kVerdicts,
             "%1flash failed: the firmware image could not be taken from the release (see the event log); nothing was programmed",
             "%1Flashen fehlgeschlagen: Die Firmware konnte nicht aus der Programmdatei gelesen werden (siehe Ereignisprotokoll); es wurde nichts programmiert",
             "%1échec du flash : le micrologiciel n'a pas pu être lu dans le fichier du programme (voir le journal des événements) ; rien n'a été programmé",
             "%1flash fallito: non è stato possibile leggere il firmware dal file del programma (vedere il registro eventi); non è stato programmato nulla",
             "%1flash fallido: no se pudo leer el firmware del archivo del programa (vea el registro de eventos); no se programó nada"),
    ZAN_TEXT(kNothingProgrammed, kVerdicts,
             "; nothing was programmed", "; es wurde nichts programmiert", " ; rien n'a été programmé",
             "; non è stato programmato nulla", "; no se programó nada"),
    ZAN_TEXT(kNoBootLoader, kVerdicts,
             "%1flash failed: the modem did not enter its boot loader (no \"Boot>\" prompt, or the port could not be opened)%2",
             "%1Flashen fehlgeschlagen: Das Modem ist nicht in den Bootloader gewechselt (keine Eingabeaufforderung \"Boot>\", oder der Port ließ sich nicht öffnen)%2",
             "%1échec du flash : le modem n'est pas passé dans son bootloader (pas d'invite \"Boot>\", ou le port n'a pas pu être ouvert)%2",
             "%1flash fallito: il modem non è entrato nel bootloader (nessun prompt \"Boot>\", oppure non è stato possibile aprire la porta)%2",
             "%1flash fallido: el modem no entró en su bootloader (sin el aviso \"Boot>\", o no se pudo abrir el puerto)%2"),
    ZAN_TEXT(kNoHexProgramming, kVerdicts,
             "%1flash failed: the boot loader did not switch to Intel HEX programming (no \"Prog HEX\" answer)%2",
             "%1Flashen fehlgeschlagen: Der Bootloader hat nicht in die Intel-HEX-Programmierung gewechselt (keine Antwort \"Prog HEX\")%2",
             "%1échec du flash : le bootloader n'est pas passé en programmation Intel HEX (pas de réponse \"Prog HEX\")%2",
             "%1flash fallito: il bootloader non è passato alla programmazione Intel HEX (nessuna risposta \"Prog HEX\")%2",
             "%1flash fallido: el bootloader no pasó a la programación Intel HEX (sin la respuesta \"Prog HEX\")%2"),
    ZAN_TEXT(kUploadBrokeBoot, kVerdicts,
             "%1flash failed: the upload of the boot image did not complete (the port failed or stalled)",
             "%1Flashen fehlgeschlagen: Die Übertragung des Bootcodes wurde nicht abgeschlossen (der Port ist ausgefallen oder hängt)",
             "%1échec du flash : l'envoi du code de boot n'a pas abouti (le port a échoué ou s'est bloqué)",
             "%1flash fallito: il caricamento del codice Boot non è stato completato (la porta si è guastata o bloccata)",
             "%1flash fallido: el envío del código de boot no se completó (el puerto falló o se detuvo)"),
    ZAN_TEXT(kUploadBrokeMain, kVerdicts,
             "%1flash failed: the upload of the main image did not complete (the port failed or stalled)",
             "%1Flashen fehlgeschlagen: Die Übertragung des Hauptcodes wurde nicht abgeschlossen (der Port ist ausgefallen oder hängt)",
             "%1échec du flash : l'envoi du code principal n'a pas abouti (le port a échoué ou s'est bloqué)",
             "%1flash fallito: il caricamento del codice principale non è stato completato (la porta si è guastata o bloccata)",
             "%1flash fallido: el envío del código principal no se completó (el puerto falló o se detuvo)"),
    ZAN_TEXT(kUnpluggedBoot, kVerdicts,
             "%1flash failed: the upload of the boot image did not complete (the device went away)",
             "%1Flashen fehlgeschlagen: Die Übertragung des Bootcodes wurde nicht abgeschlossen (das Gerät wurde getrennt)",
             "%1échec du flash : l'envoi du code de boot n'a pas abouti (l'appareil a été débranché)",
             "%1flash fallito: il caricamento del codice Boot non è stato completato (il dispositivo è stato scollegato)",
             "%1flash fallido: el envío del código de boot no se completó (el dispositivo se desconectó)"),
    ZAN_TEXT(kUnpluggedMain, kVerdicts,
             "%1flash failed: the upload of the main image did not complete (the device went away)",
             "%1Flashen fehlgeschlagen: Die Übertragung des Hauptcodes wurde nicht abgeschlossen (das Gerät wurde getrennt)",
             "%1échec du flash : l'envoi du code principal n'a pas abouti (l'appareil a été débranché)",
             "%1flash fallito: il caricamento del codice principale non è stato completato (il dispositivo è stato scollegato)",
             "%1flash fallido: el envío del código principal no se completó (el dispositivo se desconectó)"),
    ZAN_TEXT(kRxTimeoutBoot, kVerdicts,
             "%1flash failed: the boot loader answered %2 to the boot image",
             "%1Flashen fehlgeschlagen: Der Bootloader antwortete auf den Bootcode mit %2",
             "%1échec du flash : le bootloader a répondu %2 au code de boot",
             "%1flash fallito: il bootloader ha risposto %2 al codice Boot",
             "%1flash fallido: el bootloader respondió %2 al código de boot"),
    ZAN_TEXT(kRxTimeoutMain, kVerdicts,
             "%1flash failed: the boot loader answered %2 to the main image",
             "%1Flashen fehlgeschlagen: Der Bootloader antwortete auf den Hauptcode mit %2",
             "%1échec du flash : le bootloader a répondu %2 au code principal",
             "%1flash fallito: il bootloader ha risposto %2 al codice principale",
             "%1flash fallido: el bootloader respondió %2 al código principal"),
    ZAN_TEXT(kNoVerdictBoot, kVerdicts,
             "%1flash failed: the boot loader gave no verdict on the boot image",
             "%1Flashen fehlgeschlagen: Der Bootloader meldete kein Ergebnis zum Bootcode",
             "%1échec du flash : le bootloader n'a donné aucun résultat pour le code de boot",
             "%1flash fallito: il bootloader non ha dato alcun esito sul codice Boot",
             "%1flash fallido: el bootloader no dio ningún resultado sobre el código de boot"),
    ZAN_TEXT(kNoVerdictMain, kVerdicts,
             "%1flash failed: the boot loader gave no verdict on the main image",
             "%1Flashen fehlgeschlagen: Der Bootloader meldete kein Ergebnis zum Hauptcode",
             "%1échec du flash : le bootloader n'a donné aucun résultat pour le code principal",
             "%1flash fallito: il bootloader non ha dato alcun esito sul codice principale",
             "%1flash fallido: el bootloader no dio ningún resultado sobre el código principal"),
    ZAN_TEXT(kCodeNotStartedBoot, kVerdicts,
             "%1flash failed: the modem code did not start after the boot image (%2)",
             "%1Flashen fehlgeschlagen: Der Modem-Code startete nach dem Bootcode nicht (%2)",
             "%1échec du flash : le code du modem n'a pas démarré après le code de boot (%2)",
             "%1flash fallito: il codice del modem non è partito dopo il codice Boot (%2)",
             "%1flash fallido: el código del modem no arrancó después del código de boot (%2)"),
    ZAN_TEXT(kCodeNotStartedMain, kVerdicts,
             "%1flash failed: the modem code did not start after the main image (%2)",
             "%1Flashen fehlgeschlagen: Der Modem-Code startete nach dem Hauptcode nicht (%2)",
             "%1échec du flash : le code du modem n'a pas démarré après le code principal (%2)",
             "%1flash fallito: il codice del modem non è partito dopo il codice principale (%2)",
             "%1flash fallido: el código del modem no arrancó después del código principal (%2)"),
    ZAN_TEXT(kBootLoaderNoAnswer, kVerdicts,
             "the boot loader did not answer", "der Bootloader antwortete nicht", "le bootloader n'a pas répondu",
             "il bootloader non ha risposto", "el bootloader no respondió"),
    ZAN_TEXT(kBootLoaderAnswered, kVerdicts,
             "the boot loader answered %1", "der Bootloader antwortete %1", "le bootloader a répondu %1",
             "il bootloader ha risposto %1", "el bootloader respondió %1"),
    ZAN_TEXT(kFlashError, kVerdicts,
             "%1flash failed: %2%3", "%1Flashen fehlgeschlagen: %2%3", "%1échec du flash : %2%3",
             "%1flash fallito: %2%3", "%1flash fallido: %2%3"),
    ZAN_TEXT(kFlashErrorUploadBoot, kVerdicts,
             "%1flash failed: the upload of the boot image did not complete: %2%3",
             "%1Flashen fehlgeschlagen: Die Übertragung des Bootcodes wurde nicht abgeschlossen: %2%3",
             "%1échec du flash : l'envoi du code de boot n'a pas abouti : %2%3",
             "%1flash fallito: il caricamento del codice Boot non è stato completato: %2%3",
             "%1flash fallido: el envío del código de boot no se completó: %2%3"),
    ZAN_TEXT(kFlashErrorUploadMain, kVerdicts,
             "%1flash failed: the upload of the main image did not complete: %2%3",
             "%1Flashen fehlgeschlagen: Die Übertragung des Hauptcodes wurde nicht abgeschlossen: %2%3",
             "%1échec du flash : l'envoi du code principal n'a pas abouti : %2%3",
             "%1flash fallito: il caricamento del codice principale non è stato completato: %2%3",
             "%1flash fallido: el envío del código principal no se completó: %2%3"),
    ZAN_TEXT(kIncompatible, kVerdicts,
             "%1incompatible modem: it reports none of this release's countries; nothing was programmed",
             "%1inkompatibles Modem: Es meldet keines der Länder dieser Programmdatei; es wurde nichts programmiert",
             "%1modem incompatible : il n'indique aucun des pays de ce programme ; rien n'a été programmé",
             "%1modem incompatibile: non indica nessuno dei paesi di questo programma; non è stato programmato nulla",
             "%1modem incompatible: no indica ninguno de los países de este programa; no se programó nada"),
    ZAN_TEXT(kInterruptedBy, kVerdicts,
             "%1interrupted by %2", "%1abgebrochen durch %2", "%1interrompu par %2", "%1interrotto da %2",
             "%1interrumpido por %2"),
    ZAN_TEXT(kInterruptedClosed, kVerdicts,
             "%1interrupted: the program was ended during the flash run",
             "%1abgebrochen: Das Programm wurde während des Flashens beendet",
             "%1interrompu : le programme a été fermé pendant le flash",
             "%1interrotto: il programma è stato chiuso durante il flash",
             "%1interrumpido: el programa se cerró durante el flash"),
    ZAN_TEXT(kLeftInBootLoader, kVerdicts,
             "; the modem was left in its boot loader: run the flash again to give it its code",
             "; das Modem ist im Bootloader geblieben: Starten Sie das Flashen erneut, damit es seinen Code erhält",
             " ; le modem est resté dans son bootloader : relancez le flash pour lui donner son code",
             "; il modem è rimasto nel bootloader: ripetere il flash per dargli il suo codice",
             "; el modem quedó en su bootloader: repita el flash para darle su código"),
    ZAN_TEXT(kNotLeftInBootLoader, kVerdicts,
             "; the modem was not left in its boot loader", "; das Modem ist nicht im Bootloader geblieben",
             " ; le modem n'est pas resté dans son bootloader", "; il modem non è rimasto nel bootloader",
             "; el modem no quedó en su bootloader"),
    ZAN_TEXT(kSomeSignal, kVerdicts, "a signal", "ein Signal", "un signal", "un segnale", "una señal"),
    ZAN_TEXT(kNoModemFound, kVerdicts,
             "no modem found", "kein Modem gefunden", "aucun modem trouvé", "nessun modem trovato",
             "no se encontró ningún modem"),
    ZAN_TEXT(kNoModemFoundOn, kVerdicts,
             "no modem found on %1", "kein Modem gefunden an %1", "aucun modem trouvé sur %1",
             "nessun modem trovato su %1", "no se encontró ningún modem en %1"),
    ZAN_TEXT(kModemFoundOn, kVerdicts,
             "%1 modem found on %2", "%1-Modem gefunden an %2", "modem %1 trouvé sur %2",
             "modem %1 trovato su %2", "modem %1 encontrado en %2"),
    ZAN_TEXT(kModemsFoundOn, kVerdicts,
             "%1 modems found on %2", "%1-Modems gefunden an %2", "modems %1 trouvés sur %2",
             "modem %1 trovati su %2", "modems %1 encontrados en %2"),
    ZAN_TEXT(kComSelected, kVerdicts,
             "; COM%1 is selected", "; COM%1 ist ausgewählt", " ; COM%1 est sélectionné", "; è selezionata COM%1",
             "; COM%1 está seleccionado"),
    ZAN_TEXT(kFlashItWithOption, kVerdicts,
             "; nothing was programmed (--flash flashes it)", "; es wurde nichts programmiert (--flash flasht es)",
             " ; rien n'a été programmé (--flash le flashe)", "; non è stato programmato nulla (--flash lo aggiorna)",
             "; no se programó nada (--flash lo actualiza)"),
    ZAN_TEXT(kStoppedBefore, kVerdicts,
             "stopped before the run: %1", "vor dem Lauf abgebrochen: %1", "arrêté avant l'exécution : %1",
             "interrotto prima dell'esecuzione: %1", "detenido antes de la ejecución: %1"),
    ZAN_TEXT(kPortNotSelectable, kVerdicts,
             "%1 has no modem that can be flashed; nothing was done",
             "An %1 ist kein Modem, das geflasht werden kann; es wurde nichts getan",
             "%1 n'a aucun modem qui puisse être flashé ; rien n'a été fait",
             "su %1 non c'è nessun modem che si possa aggiornare; non è stato fatto nulla",
             "%1 no tiene ningún modem que se pueda actualizar; no se hizo nada"),
    ZAN_TEXT(kAskedPortNotSelectable, kVerdicts,
             "the port asked for has no modem that can be flashed; nothing was done",
             "Am gewünschten Port ist kein Modem, das geflasht werden kann; es wurde nichts getan",
             "le port demandé n'a aucun modem qui puisse être flashé ; rien n'a été fait",
             "sulla porta richiesta non c'è nessun modem che si possa aggiornare; non è stato fatto nulla",
             "el puerto pedido no tiene ningún modem que se pueda actualizar; no se hizo nada"),
    ZAN_TEXT(kNoBoxTicked, kVerdicts,
             "no box is ticked", "kein Kästchen ist angekreuzt", "aucune case n'est cochée",
             "nessuna casella è selezionata", "ninguna casilla está marcada"),
    ZAN_TEXT(kEndedEarly, kVerdicts,
             "%1the run ended before its end%2", "%1der Lauf endete vorzeitig%2", "%1l'exécution s'est terminée avant la fin%2",
             "%1l'esecuzione è terminata prima della fine%2", "%1la ejecución terminó antes de tiempo%2"),
    ZAN_TEXT(kMayBeInBootLoader, kVerdicts,
             "; the modem may be left in its boot loader", "; das Modem ist möglicherweise im Bootloader geblieben",
             " ; le modem est peut-être resté dans son bootloader", "; il modem potrebbe essere rimasto nel bootloader",
             "; puede que el modem haya quedado en su bootloader"),
    ZAN_TEXT(kNextRunAgain, kVerdicts,
             "Run the flash again: the modem waits in its boot loader for its code.",
             "Starten Sie das Flashen erneut: Das Modem wartet im Bootloader auf seinen Code.",
             "Relancez le flash : le modem attend son code dans son bootloader.",
             "Ripetere il flash: il modem attende il suo codice nel bootloader.",
             "Repita el flash: el modem espera su código en su bootloader."),
    ZAN_TEXT(kNextFreePort, kVerdicts,
             "Close the program that holds the port, then run again.",
             "Schließen Sie das Programm, das den Port belegt, und starten Sie dann erneut.",
             "Fermez le programme qui occupe le port, puis relancez.",
             "Chiudere il programma che occupa la porta, poi riprovare.",
             "Cierre el programa que ocupa el puerto y vuelva a intentarlo."),
    ZAN_TEXT(kNextAskPermission, kVerdicts,
             "Join the device's group (or ask its owner for access), then run again.",
             "Treten Sie der Gruppe des Geräts bei (oder bitten Sie den Besitzer um Zugriff) und starten Sie dann erneut.",
             "Rejoignez le groupe de l'appareil (ou demandez l'accès à son propriétaire), puis relancez.",
             "Entrare nel gruppo del dispositivo (o chiedere l'accesso al proprietario), poi riprovare.",
             "Únase al grupo del dispositivo (o pida acceso a su propietario) y vuelva a intentarlo."),
    ZAN_TEXT(kNextOtherRelease, kVerdicts,
             "Use the flash utility made for this modem.", "Verwenden Sie das Flash-Utility für dieses Modem.",
             "Utilisez l'utilitaire de flash prévu pour ce modem.", "Usare l'utilità Flash fatta per questo modem.",
             "Use la utilidad de Flash hecha para este modem."),
    ZAN_TEXT(kNextCheckCable, kVerdicts,
             "Check the cable and the modem's power, then run again.",
             "Prüfen Sie das Kabel und die Stromversorgung des Modems und starten Sie dann erneut.",
             "Vérifiez le câble et l'alimentation du modem, puis relancez.",
             "Controllare il cavo e l'alimentazione del modem, poi riprovare.",
             "Revise el cable y la alimentación del modem y vuelva a intentarlo."),
    ZAN_TEXT(kNextFlash, kVerdicts,
             "Run again with --flash to flash it.", "Starten Sie erneut mit --flash, um es zu flashen.",
             "Relancez avec --flash pour le flasher.", "Riprovare con --flash per aggiornarlo.",
             "Vuelva a ejecutar con --flash para actualizarlo."),
    ZAN_TEXT(kNextSeeLog, kVerdicts,
             "See the event log and the run log for what went wrong.",
             "Was schiefging, steht im Ereignisprotokoll und im Laufprotokoll.",
             "Le journal des événements et le journal d'exécution disent ce qui a échoué.",
             "Il registro eventi e il registro dell'esecuzione dicono cosa non ha funzionato.",
             "El registro de eventos y el registro de la ejecución dicen qué falló."),

    ZAN_TEXT(kProbeModem, kProbes, "a modem", "ein Modem", "un modem", "un modem", "un modem"),
    ZAN_TEXT(kProbeOtherProduct, kProbes,
             "a modem of another product answered %1", "ein Modem eines anderen Produkts antwortete %1",
             "un modem d'un autre produit a répondu %1", "ha risposto un modem di un altro prodotto: %1",
             "respondió un modem de otro producto: %1"),
    ZAN_TEXT(kProbeBootLoader, kProbes,
             "a boot loader answered, but did not start the modem code",
             "ein Bootloader antwortete, startete aber den Modem-Code nicht",
             "un bootloader a répondu, mais n'a pas démarré le code du modem",
             "ha risposto un bootloader, ma non ha avviato il codice del modem",
             "respondió un bootloader, pero no arrancó el código del modem"),
    ZAN_TEXT(kProbeNothing, kProbes, "nothing answered", "keine Antwort", "aucune réponse", "nessuna risposta",
             "sin respuesta"),
    ZAN_TEXT(kProbeBusy, kProbes,
             "busy: held by another program", "belegt: ein anderes Programm verwendet den Port",
             "occupé : un autre programme utilise le port", "occupata: un altro programma usa la porta",
             "ocupado: otro programa usa el puerto"),
    ZAN_TEXT(kProbePermission, kProbes,
             "no permission to open it", "keine Berechtigung zum Öffnen", "pas d'autorisation pour l'ouvrir",
             "nessun permesso per aprirla", "sin permiso para abrirlo"),
    ZAN_TEXT(kProbeOwnerGroup, kProbes,
             " (owner %1, group %2)", " (Besitzer %1, Gruppe %2)", " (propriétaire %1, groupe %2)",
             " (proprietario %1, gruppo %2)", " (propietario %1, grupo %2)"),
    ZAN_TEXT(kProbeNoSuchDevice, kProbes,
             "no such device", "Gerät nicht vorhanden", "appareil inexistant", "dispositivo inesistente",
             "el dispositivo no existe"),
    ZAN_TEXT(kProbeNotSerial, kProbes,
             "not a serial device", "kein serielles Gerät", "pas un périphérique série",
             "non è un dispositivo seriale", "no es un dispositivo serie"),
    ZAN_TEXT(kReasonPermissionAsk, kProbes,
             "permission denied (ask the device's owner for access)",
             "Zugriff verweigert (bitten Sie den Besitzer des Geräts um Zugriff)",
             "accès refusé (demandez l'accès au propriétaire de l'appareil)",
             "accesso negato (chiedere l'accesso al proprietario del dispositivo)",
             "acceso denegado (pida acceso al propietario del dispositivo)"),
    ZAN_TEXT(kReasonPermissionDialout, kProbes,
             "permission denied (owner %1, group %2: join the dialout group)",
             "Zugriff verweigert (Besitzer %1, Gruppe %2: treten Sie der Gruppe dialout bei)",
             "accès refusé (propriétaire %1, groupe %2 : rejoignez le groupe dialout)",
             "accesso negato (proprietario %1, gruppo %2: entrare nel gruppo dialout)",
             "acceso denegado (propietario %1, grupo %2: únase al grupo dialout)"),
    ZAN_TEXT(kReasonPermissionOwner, kProbes,
             "permission denied (owner %1, group %2: ask %3 for access)",
             "Zugriff verweigert (Besitzer %1, Gruppe %2: bitten Sie %3 um Zugriff)",
             "accès refusé (propriétaire %1, groupe %2 : demandez l'accès à %3)",
             "accesso negato (proprietario %1, gruppo %2: chiedere l'accesso a %3)",
             "acceso denegado (propietario %1, grupo %2: pida acceso a %3)"),
    ZAN_TEXT(kReasonPortFailed, kProbes,
             "the port failed: the device went away or did not take the command",
             "Port ausgefallen: Das Gerät wurde getrennt oder hat den Befehl nicht angenommen",
             "le port a échoué : l'appareil a disparu ou n'a pas accepté la commande",
             "la porta si è guastata: il dispositivo è scomparso o non ha accettato il comando",
             "el puerto falló: el dispositivo desapareció o no aceptó la orden"),
    ZAN_TEXT(kReasonNothingAnswered, kProbes,
             "nothing answered on the port", "am Port kam keine Antwort", "rien n'a répondu sur le port",
             "nessuna risposta sulla porta", "nada respondió en el puerto"),

    ZAN_TEXT(kPortErrorNoSuchDevice, kPortErrors,
             "%1: no such serial device%2", "%1: serielles Gerät nicht vorhanden%2", "%1 : périphérique série inexistant%2",
             "%1: dispositivo seriale inesistente%2", "%1: el dispositivo serie no existe%2"),
    ZAN_TEXT(kPortErrorNotSerial, kPortErrors,
             "%1: not a serial device%2", "%1: kein serielles Gerät%2", "%1 : pas un périphérique série%2",
             "%1: non è un dispositivo seriale%2", "%1: no es un dispositivo serie%2"),
    ZAN_TEXT(kPortErrorPermission, kPortErrors,
             "%1: permission denied (is the user in the group of the device, usually dialout?)%2",
             "%1: Zugriff verweigert (gehört der Benutzer zur Gruppe des Geräts, meist dialout?)%2",
             "%1 : accès refusé (l'utilisateur est-il dans le groupe de l'appareil, en général dialout ?)%2",
             "%1: accesso negato (l'utente è nel gruppo del dispositivo, di solito dialout?)%2",
             "%1: acceso denegado (¿está el usuario en el grupo del dispositivo, normalmente dialout?)%2"),
    ZAN_TEXT(kPortErrorBusy, kPortErrors,
             "%1: the port is in use by another program%2", "%1: Der Port wird von einem anderen Programm verwendet%2",
             "%1 : le port est utilisé par un autre programme%2", "%1: la porta è usata da un altro programma%2",
             "%1: otro programa usa el puerto%2"),
    ZAN_TEXT(kPortErrorGone, kPortErrors,
             "%1: the device went away or failed%2", "%1: Das Gerät wurde getrennt oder ist ausgefallen%2",
             "%1 : l'appareil a disparu ou a échoué%2", "%1: il dispositivo è scomparso o si è guastato%2",
             "%1: el dispositivo desapareció o falló%2"),
    ZAN_TEXT(kPortErrorOverflow, kPortErrors,
             "%1: the transmit buffer is full%2", "%1: Der Sendepuffer ist voll%2", "%1 : le tampon d'envoi est plein%2",
             "%1: il buffer di trasmissione è pieno%2", "%1: el búfer de envío está lleno%2"),

    ZAN_TEXT(kRowSelected, kTable, "[x] selected", "[x] ausgewählt", "[x] sélectionné", "[x] selezionato", "[x] seleccionado"),
    ZAN_TEXT(kRowSelectable, kTable, "[ ] selectable", "[ ] auswählbar", "[ ] sélectionnable", "[ ] selezionabile",
             "[ ] seleccionable"),
    ZAN_TEXT(kUploadLine, kTable, "upload %1", "Übertragung %1", "envoi %1", "caricamento %1", "envío %1"),
    ZAN_TEXT(kProgressBytes, kTable, "%1/%2 bytes", "%1/%2 Bytes", "%1/%2 octets", "%1/%2 byte", "%1/%2 bytes"),
    ZAN_TEXT(kProgressLeft, kTable, "%1 left", "noch %1", "reste %1", "mancano %1", "faltan %1"),

    ZAN_TEXT(kStoppedBy, kSignals,
             "%1: stopped by %2.", "%1: durch %2 abgebrochen.", "%1 : arrêté par %2.", "%1: interrotto da %2.",
             "%1: detenido por %2."),
    ZAN_TEXT(kStoppedInFlashNotLeft, kSignals,
             "%1: stopped by %2 during the flash run; the modem on %3 was not left in its boot loader.",
             "%1: während des Flashens durch %2 abgebrochen; das Modem an %3 ist nicht im Bootloader geblieben.",
             "%1 : arrêté par %2 pendant le flash ; le modem sur %3 n'est pas resté dans son bootloader.",
             "%1: interrotto da %2 durante il flash; il modem su %3 non è rimasto nel bootloader.",
             "%1: detenido por %2 durante el flash; el modem en %3 no quedó en su bootloader."),
    ZAN_TEXT(kStoppedInFlashLeft, kSignals,
             "%1: stopped by %2 during the flash run: the modem on %3 was left in its boot loader, without its code. Run the utility again: its scan finds the modem in flash mode and flashes it.",
             "%1: während des Flashens durch %2 abgebrochen: Das Modem an %3 ist ohne seinen Code im Bootloader geblieben. Starten Sie das Flash-Utility erneut: Es findet das Modem im Flash-Modus und flasht es.",
             "%1 : arrêté par %2 pendant le flash : le modem sur %3 est resté dans son bootloader, sans son code. Relancez l'utilitaire : il trouvera le modem en mode flash et le flashera.",
             "%1: interrotto da %2 durante il flash: il modem su %3 è rimasto nel bootloader, senza il suo codice. Avviare di nuovo l'utilità: troverà il modem in stato flash e lo aggiornerà.",
             "%1: detenido por %2 durante el flash: el modem en %3 quedó en su bootloader, sin su código. Vuelva a ejecutar la utilidad: encontrará el modem en modo flash y lo actualizará."),
    ZAN_TEXT(kBenchStopped, kSignals,
             "%1: stopped (%2); %3", "%1: abgebrochen (%2); %3", "%1 : arrêté (%2) ; %3", "%1: interrotto (%2); %3",
             "%1: detenido (%2); %3"),
    ZAN_TEXT(kBenchNoneLeft, kSignals,
             "no modem was left in its boot loader", "kein Modem ist im Bootloader geblieben",
             "aucun modem n'est resté dans son bootloader", "nessun modem è rimasto nel bootloader",
             "ningún modem quedó en su bootloader"),
    ZAN_TEXT(kBenchLeftIn, kSignals,
             "left in their boot loaders: %1", "im Bootloader geblieben: %1", "restés dans leur bootloader : %1",
             "rimasti nel bootloader: %1", "quedaron en su bootloader: %1"),

    ZAN_TEXT(kExitQuestion, kWindow,
             "A flash run is under way. If the program ends now, the modem may be left in its boot loader; running the utility again finds it and flashes it.\n\nEnd the program anyway?",
             "Das Modem wird gerade geflasht. Wenn Sie das Programm jetzt beenden, bleibt das Modem möglicherweise im Bootloader; das Flash-Utility findet es beim nächsten Start und flasht es.\n\nMöchten Sie das Programm trotzdem beenden?",
             "Un flash est en cours. Si vous quittez le programme maintenant, le modem peut rester dans son bootloader ; l'utilitaire le retrouvera au prochain lancement et le flashera.\n\nVoulez-vous quitter quand même ?",
             "È in corso un flash. Se il programma termina ora, il modem potrebbe rimanere nel bootloader; avviando di nuovo l'utilità, il modem viene trovato e aggiornato.\n\nTerminare comunque il programma?",
             "Hay un flash en curso. Si el programa termina ahora, el modem puede quedar en su bootloader; al ejecutar de nuevo la utilidad, esta lo encontrará y lo actualizará.\n\n¿Desea terminar el programa de todos modos?"),
    ZAN_TEXT(kSaveEventsTitle, kWindow,
             "Save Events As", "Ereignisse speichern unter", "Enregistrer les événements sous", "Salva eventi con nome",
             "Guardar eventos como"),
    ZAN_TEXT(kSaveEventsFilter, kWindow,
             "Text files (*.txt);;All files (*)", "Textdateien (*.txt);;Alle Dateien (*)",
             "Fichiers texte (*.txt);;Tous les fichiers (*)", "File di testo (*.txt);;Tutti i file (*)",
             "Archivos de texto (*.txt);;Todos los archivos (*)"),
    ZAN_TEXT(kSaveEventsFailed, kWindow,
             "The events could not be saved to %1: %2", "Die Ereignisse konnten nicht in %1 gespeichert werden: %2",
             "Les événements n'ont pas pu être enregistrés dans %1 : %2",
             "Non è stato possibile salvare gli eventi in %1: %2", "No se pudieron guardar los eventos en %1: %2"),
    ZAN_TEXT(kMenuCopy, kWindow, "&Copy", "&Kopieren", "&Copier", "&Copia", "&Copiar"),
    ZAN_TEXT(kMenuSelectAll, kWindow, "Select A&ll", "&Alles auswählen", "&Tout sélectionner", "Seleziona &tutto",
             "Seleccionar &todo"),
    ZAN_TEXT(kMenuSaveAs, kWindow, "Sa&ve As…", "Speichern &unter…", "Enregistrer &sous…", "Salva &con nome…",
             "Guardar &como…"),
    ZAN_TEXT(kNoFirmware, kWindow,
             "This copy of the flash utility carries no firmware.", "Diese Kopie des Flash-Utility enthält keine Firmware.",
             "Cette copie de l'utilitaire de flash ne contient aucun micrologiciel.",
             "Questa copia dell'utilità Flash non contiene alcun firmware.",
             "Esta copia de la utilidad de Flash no contiene firmware."),
    ZAN_TEXT(kOpenReleaseToGoOn, kWindow,
             "Open a release of the flash utility to go on.",
             "Öffnen Sie eine Programmdatei des Flash-Utility mit Firmware, um fortzufahren.",
             "Ouvrez un programme de flash avec son micrologiciel pour continuer.",
             "Aprire un programma Flash con il suo firmware per continuare.",
             "Abra un programa de Flash con su firmware para continuar."),
    ZAN_TEXT(kOpenReleaseButton, kWindow,
             "&Open Release…", "Programmdatei &öffnen…", "&Ouvrir un programme…", "&Apri programma…", "&Abrir programa…"),
    ZAN_TEXT(kOpenReleaseTitle, kWindow,
             "Open Release", "Programmdatei öffnen", "Ouvrir un programme", "Apri programma", "Abrir programa"),
    ZAN_TEXT(kNotARelease, kWindow,
             "%1 is not a release: %2.", "%1 ist keine Programmdatei mit Firmware: %2.",
             "%1 n'est pas un programme de flash avec micrologiciel : %2.",
             "%1 non è un programma Flash con firmware: %2.", "%1 no es un programa de Flash con firmware: %2."),

    ZAN_TEXT(kUsageTryHelp, kUsage, "%1: %2 (try --help)", "%1: %2 (siehe --help)", "%1 : %2 (voir --help)",
             "%1: %2 (vedere --help)", "%1: %2 (vea --help)"),
    ZAN_TEXT(kUsageUnknownOption, kUsage, "unknown option '%1'", "unbekannte Option '%1'", "option inconnue '%1'",
             "opzione sconosciuta '%1'", "opción desconocida '%1'"),
    ZAN_TEXT(kUsageTakesNoValue, kUsage, "%1 takes no value", "%1 nimmt keinen Wert an", "%1 ne prend pas de valeur",
             "%1 non accetta alcun valore", "%1 no admite ningún valor"),
    ZAN_TEXT(kUsageNeedsValue, kUsage, "%1 needs a value", "%1 braucht einen Wert", "%1 demande une valeur",
             "%1 richiede un valore", "%1 necesita un valor"),
    ZAN_TEXT(kUsageUnexpectedArgument, kUsage, "unexpected argument '%1'", "unerwartetes Argument '%1'",
             "argument inattendu '%1'", "argomento inatteso '%1'", "argumento inesperado '%1'"),
    ZAN_TEXT(kUsageNeedsFileName, kUsage, "%1 needs a file name", "%1 braucht einen Dateinamen",
             "%1 demande un nom de fichier", "%1 richiede un nome di file", "%1 necesita un nombre de archivo"),
    ZAN_TEXT(kUsageDescriptor, kUsage, "%1 takes an open descriptor number from 3, not '%2'",
             "%1 nimmt die Nummer eines offenen Deskriptors ab 3, nicht '%2'",
             "%1 prend le numéro d'un descripteur ouvert à partir de 3, pas '%2'",
             "%1 accetta il numero di un descrittore aperto da 3 in su, non '%2'",
             "%1 admite el número de un descriptor abierto a partir de 3, no '%2'"),
    ZAN_TEXT(kUsageGivenOnce, kUsage, "%1 may be given once", "%1 darf nur einmal angegeben werden",
             "%1 ne peut être donné qu'une fois", "%1 può essere indicato una sola volta",
             "%1 solo puede indicarse una vez"),
    ZAN_TEXT(kUsagePort, kUsage,
             "%1 takes a port number from 1 to 4 or a device path such as /dev/ttyUSB0, not '%2'",
             "%1 nimmt eine Portnummer von 1 bis 4 oder einen Gerätepfad wie /dev/ttyUSB0, nicht '%2'",
             "%1 prend un numéro de port de 1 à 4 ou un chemin d'appareil comme /dev/ttyUSB0, pas '%2'",
             "%1 accetta un numero di porta da 1 a 4 o un percorso di dispositivo come /dev/ttyUSB0, non '%2'",
             "%1 admite un número de puerto de 1 a 4 o una ruta de dispositivo como /dev/ttyUSB0, no '%2'"),
    ZAN_TEXT(kUsageCom, kUsage, "%1 takes N=DEVICE with N from 1 to 4, not '%2'",
             "%1 nimmt N=GERÄT mit N von 1 bis 4, nicht '%2'", "%1 prend N=APPAREIL avec N de 1 à 4, pas '%2'",
             "%1 accetta N=DISPOSITIVO con N da 1 a 4, non '%2'", "%1 admite N=DISPOSITIVO con N de 1 a 4, no '%2'"),

    ZAN_TEXT(kWhyTooShort, kReleases,
             "it is too short to carry a configuration (%1 bytes)", "sie ist zu kurz für eine Konfiguration (%1 Bytes)",
             "il est trop court pour contenir une configuration (%1 octets)",
             "è troppo corto per contenere una configurazione (%1 byte)",
             "es demasiado corto para contener una configuración (%1 bytes)"),
    ZAN_TEXT(kWhyUnreadable, kReleases,
             "its configuration cannot be read: %1", "ihre Konfiguration kann nicht gelesen werden: %1",
             "sa configuration ne peut pas être lue : %1", "non è possibile leggerne la configurazione: %1",
             "no se puede leer su configuración: %1"),
    ZAN_TEXT(kWhyEndedEarly, kReleases,
             "its configuration cannot be read: the file ended early",
             "ihre Konfiguration kann nicht gelesen werden: Die Datei endet zu früh",
             "sa configuration ne peut pas être lue : le fichier s'arrête trop tôt",
             "non è possibile leggerne la configurazione: il file finisce troppo presto",
             "no se puede leer su configuración: el archivo termina antes de tiempo"),
    ZAN_TEXT(kWhyNotReadable, kReleases,
             "its configuration cannot be read", "ihre Konfiguration kann nicht gelesen werden",
             "sa configuration ne peut pas être lue", "non è possibile leggerne la configurazione",
             "no se puede leer su configuración"),
    ZAN_TEXT(kWhyHugeMember, kReleases,
             "its configuration names a member length of 2^31 bytes or more",
             "ihre Konfiguration nennt eine Teillänge von 2^31 Bytes oder mehr",
             "sa configuration indique une taille de membre de 2^31 octets ou plus",
             "la sua configurazione indica una lunghezza di un membro di 2^31 byte o più",
             "su configuración indica una longitud de miembro de 2^31 bytes o más"),
    ZAN_TEXT(kWhyDoNotFit, kReleases,
             "its configuration names members (%1 and %2 bytes) and a sound that do not fit in its %3 bytes",
             "ihre Konfiguration nennt Teile (%1 und %2 Bytes) und einen Klang, die nicht in ihre %3 Bytes passen",
             "sa configuration indique des membres (%1 et %2 octets) et un son qui ne tiennent pas dans ses %3 octets",
             "la sua configurazione indica membri (%1 e %2 byte) e un suono che non entrano nei suoi %3 byte",
             "su configuración indica miembros (%1 y %2 bytes) y un sonido que no caben en sus %3 bytes"),
    ZAN_TEXT(kWhyNoProduct, kReleases,
             "its configuration names no product", "ihre Konfiguration nennt kein Produkt",
             "sa configuration n'indique aucun produit", "la sua configurazione non indica alcun prodotto",
             "su configuración no indica ningún producto"),
    ZAN_TEXT(kCliNotARelease, kReleases,
             "not a release: %1: %2", "keine Programmdatei mit Firmware: %1: %2",
             "pas un programme de flash avec micrologiciel : %1 : %2", "non è un programma Flash con firmware: %1: %2",
             "no es un programa de Flash con firmware: %1: %2"),
    ZAN_TEXT(kCliNoFirmware, kReleases,
             "this program carries no firmware (%1). Run a release of the utility (made with zanpack build), or name one: zanflash-cli --build RELEASE",
             "dieses Programm enthält keine Firmware (%1). Starten Sie eine Programmdatei des Flash-Utility mit Firmware (gebaut mit zanpack build), oder nennen Sie eine: zanflash-cli --build RELEASE",
             "ce programme ne contient aucun micrologiciel (%1). Lancez un programme de flash avec son micrologiciel (fait avec zanpack build), ou indiquez-en un : zanflash-cli --build RELEASE",
             "questo programma non contiene firmware (%1). Avviare un programma Flash con il suo firmware (creato con zanpack build), oppure indicarne uno: zanflash-cli --build RELEASE",
             "este programa no contiene firmware (%1). Ejecute un programa de Flash con su firmware (hecho con zanpack build), o indique uno: zanflash-cli --build RELEASE"),

    ZAN_TEXT(kWinFlashed, kStrip, "Flashed", "Geflasht", "Flashé", "Aggiornato", "Actualizado"),
    ZAN_TEXT(kWinUpToDate, kStrip, "Up to date", "Aktuell", "À jour", "Già aggiornato", "Al día"),
    ZAN_TEXT(kWinNothingToDo, kStrip, "Nothing to do", "Nichts zu tun", "Rien à faire", "Niente da fare",
             "Nada que hacer"),
    ZAN_TEXT(kWinFailed, kStrip, "Failed", "Fehlgeschlagen", "Échec", "Fallito", "Fallido"),
    ZAN_TEXT(kWinInterrupted, kStrip, "Interrupted", "Abgebrochen", "Interrompu", "Interrotto", "Interrumpido"),
    ZAN_TEXT(kWinIncompatible, kStrip, "Incompatible", "Inkompatibel", "Incompatible", "Incompatibile",
             "Incompatible"),
    ZAN_TEXT(kWinNoModem, kStrip, "No modem", "Kein Modem", "Aucun modem", "Nessun modem", "Ningún modem"),
    ZAN_TEXT(kWinStopped, kStrip, "Stopped", "Angehalten", "Arrêté", "Fermato", "Detenido"),
    ZAN_TEXT(kWinStripName, kStrip, "%1: %2", "%1: %2", "%1 : %2", "%1: %2", "%1: %2"),
    ZAN_TEXT(kWinFlashFailedTitle, kStrip, "The flash failed", "Das Flashen ist fehlgeschlagen", "Le flash a échoué",
             "Il flash non è riuscito", "El flash ha fallado"),
    ZAN_TEXT(kWinFlashFailedText, kStrip, "The flash of %1 failed.", "Das Flashen von %1 ist fehlgeschlagen.",
             "Le flash de %1 a échoué.", "Il flash di %1 non è riuscito.", "El flash de %1 ha fallado."),
    ZAN_TEXT(kWinLeftInBootLoader, kStrip, "The modem is left in its boot loader, without its code.",
             "Das Modem ist ohne seinen Code im Bootloader geblieben.",
             "Le modem est resté dans son bootloader, sans son code.",
             "Il modem è rimasto nel bootloader, senza il suo codice.",
             "El modem quedó en su bootloader, sin su código."),
    ZAN_TEXT(kWinNotLeftInBootLoader, kStrip, "The modem was not left in its boot loader: its code is as it was.",
             "Das Modem ist nicht im Bootloader geblieben: Sein Code ist unverändert.",
             "Le modem n'est pas resté dans son bootloader : son code n'a pas changé.",
             "Il modem non è rimasto nel bootloader: il suo codice è invariato.",
             "El modem no quedó en su bootloader: su código no ha cambiado."),
    ZAN_TEXT(kWinPlugBackIn, kStrip,
             "Plug the modem back in (or check its cable and power) and press Start Over: the scan finds it in its boot loader and flashes it again.",
             "Schließen Sie das Modem wieder an (oder prüfen Sie Kabel und Stromversorgung) und klicken Sie auf \"Start Over\": Die Suche findet es im Bootloader und flasht es erneut.",
             "Rebranchez le modem (ou vérifiez son câble et son alimentation) et appuyez sur \"Start Over\" : la recherche le trouvera dans son bootloader et le flashera à nouveau.",
             "Ricollegare il modem (o controllarne cavo e alimentazione) e premere \"Start Over\": la ricerca lo trova nel bootloader e lo aggiorna di nuovo.",
             "Vuelva a conectar el modem (o revise su cable y su alimentación) y apriete \"Start Over\": la búsqueda lo encontrará en su bootloader y lo actualizará de nuevo."),
    ZAN_TEXT(kWinStartOverAndFlash, kStrip,
             "Check the cable and the modem's power, then press Start Over and flash it again.",
             "Prüfen Sie das Kabel und die Stromversorgung des Modems, klicken Sie dann auf \"Start Over\" und flashen Sie es erneut.",
             "Vérifiez le câble et l'alimentation du modem, puis appuyez sur \"Start Over\" et flashez-le à nouveau.",
             "Controllare il cavo e l'alimentazione del modem, poi premere \"Start Over\" e aggiornarlo di nuovo.",
             "Revise el cable y la alimentación del modem, luego apriete \"Start Over\" y actualícelo de nuevo."),
    ZAN_TEXT(kWinRowWentAway, kStrip, "gone during the flash run", "während des Flashens getrennt",
             "disparu pendant le flash", "scomparso durante il flash", "desapareció durante el flash"),
    ZAN_TEXT(kWinHintJoinGroup, kStrip,
             "%1: owned by %2, group %3. Join it (usermod -aG %3 $USER), log in again.",
             "%1: gehört %2, Gruppe %3. Treten Sie ihr bei (usermod -aG %3 $USER) und melden Sie sich neu an.",
             "%1 : appartient à %2, groupe %3. Rejoignez ce groupe (usermod -aG %3 $USER), puis reconnectez-vous.",
             "%1: di proprietà di %2, gruppo %3. Entrare nel gruppo (usermod -aG %3 $USER) e accedere di nuovo.",
             "%1: pertenece a %2, grupo %3. Únase al grupo (usermod -aG %3 $USER) y vuelva a iniciar sesión."),
    ZAN_TEXT(kWinHintAskOwner, kStrip,
             "%1: owned by %2, group %3. Ask %2 to let you use it, then Start Over.",
             "%1: gehört %2, Gruppe %3. Bitten Sie %2 um Zugriff und klicken Sie dann auf \"Start Over\".",
             "%1 : appartient à %2, groupe %3. Demandez l'accès à %2, puis appuyez sur \"Start Over\".",
             "%1: di proprietà di %2, gruppo %3. Chiedere l'accesso a %2, poi premere \"Start Over\".",
             "%1: pertenece a %2, grupo %3. Pida acceso a %2 y luego apriete \"Start Over\"."),
    ZAN_TEXT(kWinHintBusy, kStrip, "%1: another program holds the device. Close it, then Start Over.",
             "%1: Ein anderes Programm belegt das Gerät. Schließen Sie es und klicken Sie dann auf \"Start Over\".",
             "%1 : un autre programme occupe l'appareil. Fermez-le, puis appuyez sur \"Start Over\".",
             "%1: un altro programma occupa il dispositivo. Chiuderlo, poi premere \"Start Over\".",
             "%1: otro programa ocupa el dispositivo. Ciérrelo y luego apriete \"Start Over\"."),
    ZAN_TEXT(kWinNotAReleaseHex, kStrip,
             "%1 is not a ZAN 56K q3 flash release. It looks like a firmware image (Intel HEX). Choose the release program you received.",
             "%1 ist keine Flash-Programmdatei für das ZAN 56K q3. Sie sieht wie ein Firmware-Image (Intel HEX) aus. Wählen Sie die Programmdatei, die Sie erhalten haben.",
             "%1 n'est pas un programme de flash pour le ZAN 56K q3. Il ressemble à une image de micrologiciel (Intel HEX). Choisissez le programme que vous avez reçu.",
             "%1 non è un programma Flash per lo ZAN 56K q3. Sembra un'immagine del firmware (Intel HEX). Scegliere il programma ricevuto.",
             "%1 no es un programa de Flash para el ZAN 56K q3. Parece una imagen de firmware (Intel HEX). Elija el programa que recibió."),
    ZAN_TEXT(kWinNotAReleaseAtAll, kStrip,
             "%1 is not a ZAN 56K q3 flash release. Choose the release program you received.",
             "%1 ist keine Flash-Programmdatei für das ZAN 56K q3. Wählen Sie die Programmdatei, die Sie erhalten haben.",
             "%1 n'est pas un programme de flash pour le ZAN 56K q3. Choisissez le programme que vous avez reçu.",
             "%1 non è un programma Flash per lo ZAN 56K q3. Scegliere il programma ricevuto.",
             "%1 no es un programa de Flash para el ZAN 56K q3. Elija el programa que recibió."),

    ZAN_TEXT(kBenchDevice, kBench, "device", "Gerät", "appareil", "dispositivo", "dispositivo"),
    ZAN_TEXT(kBenchProduct, kBench, "product found", "gefundenes Produkt", "produit trouvé", "prodotto trovato",
             "producto encontrado"),
    ZAN_TEXT(kBenchOutcome, kBench, "outcome", "Ergebnis", "résultat", "esito", "resultado"),
    ZAN_TEXT(kBenchBytes, kBench, "bytes", "Bytes", "octets", "byte", "bytes"),
    ZAN_TEXT(kBenchTime, kBench, "time", "Zeit", "durée", "tempo", "tiempo"),
    ZAN_TEXT(kBenchRunning, kBench, "running", "läuft", "en cours", "in corso", "en curso"),
    ZAN_TEXT(kBenchFlashed, kBench, "flashed", "geflasht", "flashé", "aggiornato", "actualizado"),
    ZAN_TEXT(kBenchUpToDate, kBench, "up to date", "aktuell", "à jour", "già aggiornato", "al día"),
    ZAN_TEXT(kBenchFailed, kBench, "FAILED", "FEHLGESCHLAGEN", "ÉCHEC", "FALLITO", "FALLIDO"),
    ZAN_TEXT(kBenchNoModem, kBench, "no modem", "kein Modem", "aucun modem", "nessun modem", "sin módem"),
    ZAN_TEXT(kBenchIncompatible, kBench, "incompatible", "inkompatibel", "incompatible", "incompatibile",
             "incompatible"),
    ZAN_TEXT(kBenchError, kBench, "ERROR", "FEHLER", "ERREUR", "ERRORE", "ERROR"),
    ZAN_TEXT(kBenchStoppedWord, kBench, "stopped", "abgebrochen", "interrompu", "interrotto", "interrumpido"),

    ZAN_TEXT(kListComPorts, kList, "COM ports:", "COM-Ports:", "Ports COM :", "Porte COM:", "Puertos COM:"),
    ZAN_TEXT(kListDevicesFound, kList, "Serial devices found:%1", "Gefundene serielle Geräte:%1",
             "Périphériques série trouvés :%1", "Dispositivi seriali trovati:%1", "Dispositivos serie encontrados:%1"),
    ZAN_TEXT(kListNone, kList, " none", " keine", " aucun", " nessuno", " ninguno"),
    ZAN_TEXT(kListOnBoard, kList, "on-board", "eingebaut", "intégré", "integrato", "integrado"),
    ZAN_TEXT(kListLeftOut, kList, "  (left out: no UART behind it)", "  (ausgelassen: kein UART dahinter)",
             "  (ignoré : aucun UART derrière)", "  (escluso: nessuna UART dietro)", "  (omitido: no hay UART detrás)"),
    ZAN_TEXT(kListDescription, kList, "description", "Beschreibung", "description", "descrizione", "descripción"),
    ZAN_TEXT(kListManufacturer, kList, "manufacturer", "Hersteller", "fabricant", "produttore", "fabricante"),
    ZAN_TEXT(kListSerialNumber, kList, "serial number", "Seriennummer", "numéro de série", "numero di serie",
             "número de serie"),
    ZAN_TEXT(kSourceOption, kList, "option", "Option", "option", "opzione", "opción"),
    ZAN_TEXT(kSourceEnvironment, kList, "environment", "Umgebung", "environnement", "ambiente", "entorno"),
    ZAN_TEXT(kSourceDiscovered, kList, "discovered", "gefunden", "détecté", "rilevato", "detectado"),
    ZAN_TEXT(kSourceLegacy, kList, "legacy", "klassisch", "classique", "classico", "clásico"),
    ZAN_TEXT(kSourceNone, kList, "none", "keine", "aucune", "nessuna", "ninguna"),

    ZAN_TEXT(kIdFoundModem, kIdentify, "a modem of this release's product", "ein Modem des Produkts dieser Programmdatei",
             "un modem du produit de ce programme", "un modem del prodotto di questo programma",
             "un modem del producto de este programa"),
    ZAN_TEXT(kIdFoundOther, kIdentify, "a modem of another product", "ein Modem eines anderen Produkts",
             "un modem d'un autre produit", "un modem di un altro prodotto", "un modem de otro producto"),
    ZAN_TEXT(kIdFoundBootLoader, kIdentify, "a modem in its boot loader", "ein Modem im Bootloader",
             "un modem dans son bootloader", "un modem nel bootloader", "un modem en su bootloader"),
    ZAN_TEXT(kIdFoundNothing, kIdentify, "nothing", "nichts", "rien", "niente", "nada"),
    ZAN_TEXT(kIdFoundBusy, kIdentify, "nothing: another program holds the port",
             "nichts: ein anderes Programm belegt den Port", "rien : un autre programme occupe le port",
             "niente: un altro programma occupa la porta", "nada: otro programa ocupa el puerto"),
    ZAN_TEXT(kIdFoundPermission, kIdentify, "nothing: you may not open the device",
             "nichts: Sie dürfen das Gerät nicht öffnen", "rien : vous n'avez pas le droit d'ouvrir l'appareil",
             "niente: non si ha il permesso di aprire il dispositivo",
             "nada: no tiene permiso para abrir el dispositivo"),
    ZAN_TEXT(kIdFoundNoDevice, kIdentify, "nothing: no device", "nichts: kein Gerät", "rien : aucun appareil",
             "niente: nessun dispositivo", "nada: ningún dispositivo"),
    ZAN_TEXT(kIdFoundNotSerial, kIdentify, "nothing: not a serial device", "nichts: kein serielles Gerät",
             "rien : pas un périphérique série", "niente: non è un dispositivo seriale",
             "nada: no es un dispositivo serie"),
    ZAN_TEXT(kIdFromOption, kIdentify, "from the command line", "aus der Befehlszeile", "de la ligne de commande",
             "dalla riga di comando", "de la línea de órdenes"),
    ZAN_TEXT(kIdFromEnvironment, kIdentify, "from the environment", "aus der Umgebung", "de l'environnement",
             "dall'ambiente", "del entorno"),
    ZAN_TEXT(kIdFromDiscovery, kIdentify, "found on this machine", "auf diesem Rechner gefunden",
             "trouvé sur cette machine", "trovato su questa macchina", "encontrado en esta máquina"),
    ZAN_TEXT(kIdFits, kIdentify, "fits: this release would flash it", "passt: diese Programmdatei würde es flashen",
             "convient : ce programme le flasherait", "adatto: questo programma lo aggiornerebbe",
             "adecuado: este programa lo actualizaría"),
    ZAN_TEXT(kIdOtherProduct, kIdentify, "another product: this release would not flash it",
             "anderes Produkt: diese Programmdatei würde es nicht flashen",
             "autre produit : ce programme ne le flasherait pas",
             "altro prodotto: questo programma non lo aggiornerebbe",
             "otro producto: este programa no lo actualizaría"),
    ZAN_TEXT(kIdOtherCountry, kIdentify, "another country: this release would refuse it",
             "anderes Land: diese Programmdatei würde es ablehnen", "autre pays : ce programme le refuserait",
             "altro paese: questo programma lo rifiuterebbe", "otro país: este programa lo rechazaría"),
    ZAN_TEXT(kIdNoModem, kIdentify, "no modem", "kein Modem", "aucun modem", "nessun modem", "ningún modem"),
    ZAN_TEXT(kIdIsOtherCountry, kIdentify, "%1 is for another country", "%1 ist für ein anderes Land",
             "%1 est pour un autre pays", "%1 è per un altro paese", "%1 es para otro país"),
    ZAN_TEXT(kIdIsOtherProduct, kIdentify, "%1 is another product", "%1 ist ein anderes Produkt",
             "%1 est un autre produit", "%1 è un altro prodotto", "%1 es otro producto"),
    ZAN_TEXT(kIdFitsOn, kIdentify, "this release fits the modem on %1.", "diese Programmdatei passt zum Modem an %1.",
             "ce programme convient au modem sur %1.", "questo programma è adatto al modem su %1.",
             "este programa es adecuado para el modem en %1."),
    ZAN_TEXT(kIdFitsNone, kIdentify, "this release fits no modem found: %1.",
             "diese Programmdatei passt zu keinem gefundenen Modem: %1.",
             "ce programme ne convient à aucun modem trouvé : %1.",
             "questo programma non è adatto a nessun modem trovato: %1.",
             "este programa no es adecuado para ningún modem encontrado: %1."),
    ZAN_TEXT(kIdNoModemFound, kIdentify, "no modem found.", "kein Modem gefunden.", "aucun modem trouvé.",
             "nessun modem trovato.", "no se encontró ningún modem."),
    ZAN_TEXT(kIdAnswered, kIdentify, "answered", "Antwort", "réponse", "risposta", "respuesta"),
    ZAN_TEXT(kIdProduct, kIdentify, "product", "Produkt", "produit", "prodotto", "producto"),
    ZAN_TEXT(kIdCountry, kIdentify, "country", "Land", "pays", "paese", "país"),
    ZAN_TEXT(kIdState, kIdentify, "state", "Zustand", "état", "stato", "estado"),
    ZAN_TEXT(kIdRelease, kIdentify, "release", "Programmdatei", "programme", "programma", "programa"),
    ZAN_TEXT(kIdNotInTable, kIdentify, "(not in the country table)", "(nicht in der Ländertabelle)",
             "(absent de la table des pays)", "(non nella tabella dei paesi)", "(no está en la tabla de países)"),
    ZAN_TEXT(kIdCodeCorrupt, kIdentify, "in its boot loader: its code is corrupt",
             "im Bootloader: sein Code ist beschädigt", "dans son bootloader : son code est endommagé",
             "nel bootloader: il suo codice è rovinato", "en su bootloader: su código está corrompido"),
    ZAN_TEXT(kIdCodeMissing, kIdentify, "in its boot loader: its code is missing", "im Bootloader: sein Code fehlt",
             "dans son bootloader : son code est absent", "nel bootloader: il suo codice è mancante",
             "en su bootloader: su código no está presente"),
    ZAN_TEXT(kIdNotStarted, kIdentify, "in its boot loader, and it did not start its code",
             "im Bootloader, und es hat seinen Code nicht gestartet",
             "dans son bootloader, et il n'a pas démarré son code",
             "nel bootloader, e non ha avviato il suo codice", "en su bootloader, y no arrancó su código"),
    ZAN_TEXT(kIdCodeRuns, kIdentify, "its code runs", "sein Code läuft", "son code tourne",
             "il suo codice è in funzione", "su código funciona"),
    ZAN_TEXT(kIdBootLoaderCountry, kIdentify,
             "(a boot loader names no country, and this release serves more than US/Canada)",
             "(ein Bootloader nennt kein Land, und diese Programmdatei gilt für mehr als US/Canada)",
             "(un bootloader n'indique aucun pays, et ce programme sert plus que US/Canada)",
             "(un bootloader non indica alcun paese, e questo programma serve più di US/Canada)",
             "(un bootloader no indica ningún país, y este programa sirve a más que US/Canada)"),

    ZAN_TEXT(kLogTitle, kLog, "%1 %2 run log", "%1 %2 Laufprotokoll", "%1 %2 journal d'exécution",
             "%1 %2 registro dell'esecuzione", "%1 %2 registro de ejecución"),
    ZAN_TEXT(kLogWritten, kLog, "written:", "geschrieben:", "écrit le :", "scritto:", "escrito:"),
    ZAN_TEXT(kLogRelease, kLog, "release:", "Programmdatei:", "programme :", "programma:", "programa:"),
    ZAN_TEXT(kLogProduct, kLog, "product:", "Produkt:", "produit :", "prodotto:", "producto:"),
    ZAN_TEXT(kLogImageUploaded, kLog, "%1 uploaded: %2 bytes of Intel HEX", "%1 übertragen: %2 Bytes Intel HEX",
             "%1 envoyé : %2 octets d'Intel HEX", "%1 caricato: %2 byte di Intel HEX",
             "%1 enviado: %2 bytes de Intel HEX"),
    ZAN_TEXT(kLogPort, kLog, "port:", "Port:", "port :", "porta:", "puerto:"),
    ZAN_TEXT(kLogNoneSelected, kLog, "none selected", "keiner ausgewählt", "aucun sélectionné", "nessuna selezionata",
             "ninguno seleccionado"),
    ZAN_TEXT(kLogEventLog, kLog, "event log:", "Ereignisprotokoll:", "journal des événements :", "registro eventi:",
             "registro de eventos:"),
    ZAN_TEXT(kLogEvents, kLog, "events (JSON Lines):", "Ereignisse (JSON Lines):", "événements (JSON Lines) :",
             "eventi (JSON Lines):", "eventos (JSON Lines):"),
    ZAN_TEXT(kLogVerdict, kLog, "verdict:", "Ergebnis:", "verdict :", "esito:", "resultado:"),
    ZAN_TEXT(kLogExitStatus, kLog, "exit status: %1", "Exit-Status: %1", "code de sortie : %1", "stato di uscita: %1",
             "estado de salida: %1"),
    ZAN_TEXT(kLogIdentified, kLog, "identified:", "erkannt:", "identifié :", "identificato:", "identificado:"),
    ZAN_TEXT(kLogNoAnswer, kLog, "no answer", "keine Antwort", "pas de réponse", "nessuna risposta", "sin respuesta"),
    ZAN_TEXT(kLogNoReleaseCountry, kLog,
             " (none of the release's countries)", " (keines der Länder dieser Programmdatei)",
             " (aucun des pays de ce programme)", " (nessuno dei paesi di questo programma)",
             " (ninguno de los países de este programa)"),
    ZAN_TEXT(kLogImageAti0, kLog, "%1 ATI0: %2", "%1 ATI0: %2", "%1 ATI0 : %2", "%1 ATI0: %2", "%1 ATI0: %2"),
    ZAN_TEXT(kLogImageSent, kLog, "%1 sent: %2 of %3 bytes, SHA-256 %4", "%1 gesendet: %2 von %3 Bytes, SHA-256 %4",
             "%1 envoyé : %2 sur %3 octets, SHA-256 %4", "%1 inviato: %2 di %3 byte, SHA-256 %4",
             "%1 enviado: %2 de %3 bytes, SHA-256 %4"),
    ZAN_TEXT(kNoRunLog, kLog, "no run log: %1", "kein Laufprotokoll: %1", "pas de journal d'exécution : %1",
             "nessun registro dell'esecuzione: %1", "sin registro de ejecución: %1"),
    ZAN_TEXT(kCannotCreateFolder, kLog, "cannot create the folder %1", "der Ordner %1 kann nicht angelegt werden",
             "impossible de créer le dossier %1", "impossibile creare la cartella %1", "no se puede crear la carpeta %1"),
    ZAN_TEXT(kCannotWrite, kLog, "cannot write %1: %2", "%1 kann nicht geschrieben werden: %2",
             "impossible d'écrire %1 : %2", "impossibile scrivere %1: %2", "no se puede escribir %1: %2"),
};
// clang-format on

#undef ZAN_TEXT

static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<std::size_t>(kOwnTextCount),
              "every text of the enum has its row");

constexpr bool InTheEnumsOrder() {
  for (int i = 0; i < kOwnTextCount; ++i) {
    if (static_cast<int>(kTexts[i].id) != i) {
      return false;
    }
  }
  return true;
}
static_assert(InTheEnumsOrder(),
              "the rows stand in the enum's order: a text is found by its place");

// The column of the release whose configuration was applied last, 0 before one was.
int release_language = 0;

int Column(int language_index) {
  return language_index >= 1 && language_index <= kLanguages ? language_index - 1 : 0;
}

const Entry& EntryOf(OwnText text) {
  const int index = static_cast<int>(text);
  return kTexts[index >= 0 && index < kOwnTextCount ? index : 0];
}

}  // namespace

void UseReleaseLanguage(int language_index) {
  release_language = Column(language_index) + 1;
}

void ForgetReleaseLanguage() {
  release_language = 0;
}

int LanguageOfLocaleName(const std::string& name) {
  // "de", "de_AT.UTF-8", "fr_CA@euro": the language is what comes before '_', '.' or '@'.
  const std::string language = name.substr(0, name.find_first_of("_.@"));
  static const char* const kCodes[kLanguages] = {"en", "de", "fr", "it", "es"};
  for (int i = 0; i < kLanguages; ++i) {
    if (language == kCodes[i]) {
      return i + 1;
    }
  }
  return 1;
}

int LocaleLanguage() {
  // The first of them that is set and not empty decides, as for the C library's messages.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return LanguageOfLocaleName(value);
    }
  }
  return 1;
}

int TextLanguage() {
  return release_language != 0 ? release_language : LocaleLanguage();
}

const char* LanguageCode(int language_index) {
  static const char* const kCodes[kLanguages] = {"en", "de", "fr", "it", "es"};
  return kCodes[Column(language_index)];
}

std::string FillIn(const std::string& pattern, std::initializer_list<std::string> args) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        text.push_back('%');
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9') {
        const std::size_t n = static_cast<std::size_t>(next - '1');
        if (n < args.size()) {
          text += *(args.begin() + n);
          ++i;
          continue;
        }
      }
    }
    text.push_back(c);
  }
  return text;
}

const char* OwnTextPattern(OwnText text, int language_index) {
  return EntryOf(text).text[static_cast<std::size_t>(Column(language_index))];
}

const char* OwnTextName(OwnText text) {
  return EntryOf(text).name;
}

const char* OwnTextGroup(OwnText text) {
  return EntryOf(text).group;
}

std::string SayIn(int language_index, OwnText text, std::initializer_list<std::string> args) {
  return FillIn(OwnTextPattern(text, language_index), args);
}

std::string Say(OwnText text, std::initializer_list<std::string> args) {
  return SayIn(TextLanguage(), text, args);
}

std::string Say1252(OwnText text, std::initializer_list<std::string> args) {
  const std::string utf8 = Say(text, args);
  return Utf8ToWin1252(utf8).value_or(utf8);
}

std::size_t ScreenWidth(const std::string& utf8) {
  std::size_t width = 0;
  for (const char c : utf8) {
    width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return width;
}

std::string Decimal(double value, int language_index) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  if (Column(language_index) != 0) {
    // German, French, Italian and Spanish write a decimal comma.
    if (char* point = std::strchr(text, '.')) {
      *point = ',';
    }
  }
  return text;
}

}  // namespace zan
