package files;

import net.drovik.Events;
import net.drovik.Fs;
import net.drovik.Host;

// A file mod: its start-up lists the mods folder and writes a note into the game folder.
public final class FilesMod {
    public void onInitializeClient() {
        String[] jars = Fs.list(Host.modsDir());
        Fs.write("kitfiles.txt", ("jars " + (jars == null ? -1 : jars.length)).getBytes(), false);
        Events.registerCommand("kitfiles", line -> Fs.exists("kitfiles.txt") ? 1 : 0);
    }
}
