// The recording button of the transport bar (and Shift + R): records what is
// heard into a WAV of the recordings folder: what the engine plays, or, when
// the page plays the track itself, the end of its listening chain sent to the
// back end every 250 ms (one send in flight at most). The state is polled
// every 250 ms (one poll in flight at most); closing the page finishes the file.
// Without the back end (a plain browser) the listening chain is kept in memory,
// 20 minutes at most, and downloaded as a WAV when the recording stops.

import { $, appel, bulleBouton, dansChamp, decimaleLangue, menuOuvert, NATIVE, status, texteErreur, TR, dansReglages } from '../cadre/index.ts';
import { audio, finGraphe, lecture } from '../lecture/index.ts';
import { entrelacer, etiquette, leWav, nomEnregistrement, texteDuree } from './commun/index.ts';
import { lbcFini, liVers, popOuverte } from './barre.ts';

const POLL_MS = 250;
/** Longest recording kept in memory (s). */
const MEMOIRE_MAX_S = 20 * 60;

const LE = {
  on: false,
  /** A start or a stop is under way. */
  bascule: false,
  t: 0,
  duree: 0,
  attente: false,
  /** An `enregistrement_etat` poll is in flight. */
  sondage: false,
  prevenu: false,
  dossier: '',
  mode: 'moteur' as 'moteur' | 'page' | 'memoire',
  /** Memory mode: the file name, the frames kept, the rate, and the last download's address. */
  nom: '',
  n: 0,
  freq: 0,
  url: '',
  /** Page mode: the script node fed by the listening chain, its silent gain, the interleaved blocks not sent yet, the send in flight. */
  sp: null as ScriptProcessorNode | null,
  z: null as GainNode | null,
  morceaux: [] as Float32Array[],
  envoi: null as Promise<void> | null,
};

/** The queued blocks as one body of raw f32 samples, emptying the queue. */
function corps(): Uint8Array | null {
  const n = LE.morceaux.reduce((s, m) => s + m.length, 0);
  if (n === 0) return null;
  const f = new Float32Array(n);
  let o = 0;
  for (const m of LE.morceaux) {
    f.set(m, o);
    o += m.length;
  }
  LE.morceaux = [];
  return new Uint8Array(f.buffer);
}

/** Sends the queue (one send at a time); a failure stops the recording. */
function leEnvoyer(): void {
  if (LE.envoi || LE.mode !== 'page') return;
  const b = corps();
  if (!b) return;
  LE.envoi = appel('enregistrement_page', b).then(
    () => {
      LE.envoi = null;
    },
    (e: unknown) => {
      LE.envoi = null;
      LE.morceaux = [];
      status(TR('le.st.err', { e: texteErreur(e) }));
      void leArreter();
    },
  );
}

/** Takes the page's audio off the listening chain. */
function detacher(): void {
  LE.sp?.disconnect();
  LE.z?.disconnect();
  if (LE.sp) LE.sp.onaudioprocess = null;
  LE.sp = null;
  LE.z = null;
}

function leVoir(): void {
  const b = $<HTMLButtonElement>('#recBtn');
  if (!b) return;
  b.classList.toggle('rec-on', LE.on);
  const t = $('#recT');
  if (t) t.textContent = LE.on ? etiquette(Math.floor(LE.duree), 0) : '●';
  b.title = LE.on ? TR(LE.attente ? 'le.btn.wait' : 'le.btn.on') : `${TR('le.btn.t')}${LE.dossier ? `\n${LE.dossier}` : ''}`;
  b.setAttribute('aria-pressed', String(LE.on));
}

function sonder(): void {
  if (!LE.on) return;
  LE.t = window.setTimeout(sonder, POLL_MS);
  if (LE.mode === 'memoire') {
    LE.duree = LE.freq > 0 ? LE.n / LE.freq : 0;
    leVoir();
    if (LE.duree >= MEMOIRE_MAX_S) void leArreter(TR('le.st.memMax'));
    return;
  }
  leEnvoyer();
  if (LE.sondage) return;
  LE.sondage = true;
  appel('enregistrement_etat').then(
    (e) => {
      LE.sondage = false;
      if (!LE.on) return;
      LE.duree = e.duree;
      LE.attente = e.attente;
      if (LE.mode === 'moteur' && !audio.isNative && lecture.current && !LE.prevenu) {
        LE.prevenu = true;
        status(TR('le.st.edgeFichier'));
      }
      leVoir();
      if (e.fini) void leArreter(e.raison);
    },
    () => (LE.sondage = false),
  );
}

/** Feeds the end of the page's listening chain to a script node whose blocks are queued as interleaved stereo. */
function brancher(g: NonNullable<ReturnType<typeof finGraphe>>): void {
  LE.morceaux = [];
  LE.n = 0;
  const sp = g.ctx.createScriptProcessor(4096, 2, 2);
  const z = g.ctx.createGain();
  z.gain.value = 0;
  sp.onaudioprocess = (ev) => {
    if (!LE.on || LE.mode === 'moteur') return;
    // Memory mode keeps nothing past its limit.
    if (LE.mode === 'memoire' && LE.n >= MEMOIRE_MAX_S * LE.freq) return;
    const ib = ev.inputBuffer;
    LE.morceaux.push(entrelacer(ib.getChannelData(0), ib.numberOfChannels > 1 ? ib.getChannelData(1) : null));
    LE.n += ib.length;
  };
  g.fin.connect(sp);
  sp.connect(z).connect(g.ctx.destination);
  LE.sp = sp;
  LE.z = z;
}

export async function leDemarrer(): Promise<void> {
  if (LE.on || LE.bascule) return;
  // The page plays the current track itself: its listening chain is recorded.
  const pagePlays = !audio.isNative && lecture.current !== null;
  const g = pagePlays || !NATIVE ? finGraphe() : null;
  if ((pagePlays || !NATIVE) && (!g || typeof g.ctx.createScriptProcessor !== 'function')) return status(TR('le.st.edgeNon'), true);
  LE.bascule = true;
  try {
    const nom = nomEnregistrement(TR('le.nom'), new Date());
    if (!NATIVE) {
      LE.mode = 'memoire';
      LE.nom = nom;
      LE.freq = g!.ctx.sampleRate;
      brancher(g!);
      LE.on = true;
      LE.duree = 0;
      LE.attente = false;
      status(TR('le.st.startMem'), true);
      LE.t = window.setTimeout(sonder, POLL_MS);
      return;
    }
    const e = await appel('enregistrement_demarrer', { nom, page: g ? { freq: g.ctx.sampleRate, canaux: 2 } : null, vers: liVers('enr') });
    LE.mode = g ? 'page' : 'moteur';
    if (g) brancher(g);
    LE.on = true;
    LE.prevenu = false;
    LE.duree = e.duree;
    LE.attente = e.attente;
    LE.dossier = e.dossier;
    status(TR('le.st.start', { dir: e.dossier }) + (e.hors_choix ? ` ${TR('lbc.st.horsChoix')}` : ''), true);
    LE.t = window.setTimeout(sonder, POLL_MS);
  } catch (err) {
    status(TR('le.st.err', { e: texteErreur(err) }));
  } finally {
    LE.bascule = false;
    leVoir();
  }
}

/** Memory mode's end: the packets become a WAV downloaded under the recording's name; the message opens it. */
function leTelecharger(raison: string | null): void {
  const wav = new Blob([leWav(LE.morceaux, LE.freq)], { type: 'audio/wav' });
  if (LE.url) URL.revokeObjectURL(LE.url);
  const url = URL.createObjectURL(wav);
  LE.url = url;
  const a = document.createElement('a');
  a.href = url;
  a.download = `${LE.nom}.wav`;
  a.hidden = true;
  document.body.append(a);
  a.click();
  a.remove();
  const d = LE.freq > 0 ? LE.n / LE.freq : 0;
  status(TR('le.st.okMem', { name: `${LE.nom}.wav`, d: texteDuree(d, decimaleLangue()) }) + (raison ? ` ${raison}` : ''));
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'lbc-b';
  b.textContent = TR('lbc.open');
  b.addEventListener('click', () => void open(url, '_blank'));
  bulleBouton(b);
}

export async function leArreter(raison: string | null = null): Promise<void> {
  if (!LE.on || LE.bascule) return;
  LE.bascule = true;
  clearTimeout(LE.t);
  try {
    if (LE.mode === 'memoire') {
      detacher();
      leTelecharger(raison);
      return;
    }
    if (LE.mode === 'page') {
      // The last queued samples go first, after a send in flight.
      detacher();
      await LE.envoi;
      const b = corps();
      if (b) await appel('enregistrement_page', b);
    }
    const r = await appel('enregistrement_arreter');
    let m = TR('le.st.ok', { name: r.nom, d: texteDuree(r.duree, decimaleLangue()) });
    const pourquoi = r.raison ?? raison;
    if (pourquoi) m += ` ${pourquoi}`;
    if (r.perdus > 0.05) m += ` ${TR('le.st.perdus', { s: r.perdus.toFixed(1).replace('.', decimaleLangue()) })}`;
    lbcFini(m, r.chemin, false);
  } catch (err) {
    status(TR('le.st.err', { e: texteErreur(err) }));
  } finally {
    detacher();
    LE.morceaux = [];
    LE.on = false;
    LE.bascule = false;
    LE.duree = 0;
    leVoir();
  }
}

/** The remote state's recording fields: on, and whole seconds recorded. */
export function enregistrementDistant(): { enregistrement: boolean; enregistrementDuree: number } {
  return { enregistrement: LE.on, enregistrementDuree: LE.on ? Math.floor(LE.duree) : 0 };
}

export function leBasculer(): void {
  void (LE.on ? leArreter() : leDemarrer());
}

/** Shift + R anywhere but text fields, the settings, dialogs (the About box) and the format popover. */
function touche(e: KeyboardEvent): void {
  if (e.defaultPrevented || e.repeat || !e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || e.key.toLowerCase() !== 'r') return;
  if (dansChamp(e.target) || menuOuvert() || popOuverte() || dansReglages(document.activeElement) || document.activeElement?.closest('[role="dialog"]')) return;
  e.preventDefault();
  leBasculer();
}

export function installerEnregistrement(): void {
  const b = $<HTMLButtonElement>('#recBtn');
  if (b) {
    b.hidden = false;
    b.addEventListener('click', leBasculer);
  }
  if (b && NATIVE) {
    // The tooltip names the recordings folder the current choice gives, asked again when the choice changed.
    let pour: string | null | undefined;
    const demander = (): void => {
      const vers = liVers('enr');
      if (pour === vers || LE.on) return;
      pour = vers;
      void appel('enregistrement_dossier', { vers }).then(
        (d) => {
          if (pour !== vers) return;
          LE.dossier = d;
          leVoir();
        },
        () => {},
      );
    };
    demander();
    b.addEventListener('pointerenter', demander);
    b.addEventListener('focus', demander);
  }
  leVoir();
  document.addEventListener('keydown', touche);
  // Closing the page while recording finishes the file with its final header.
  addEventListener('pagehide', () => {
    if (LE.on && LE.mode !== 'memoire') void appel('enregistrement_arreter').catch(() => {});
  });
}
