// The page's one player object. Whatever plays (the native engine behind the
// adapter, or the web view's own audio element) shows the surface of an audio
// element, so that the transport, the waveform and the meters need not know which.

export interface Lecteur {
  /** True while the native engine plays the current file. */
  readonly isNative: boolean;
  readonly paused: boolean;
  readonly ended: boolean;
  /** Seconds; NaN until known. */
  readonly duration: number;
  readonly readyState: number;
  readonly networkState: number;
  readonly error: { code: number; message: string } | MediaError | null;
  currentTime: number;
  volume: number;
  playbackRate: number;
  loop: boolean;
  muted: boolean;
  /** The current address ('' without a file). */
  src: string;
  /** The current file's path on disk when the native engine has it, else ''. */
  readonly chemin?: string;
  /** The back end offers no speed change: the tape speed stays 1. */
  readonly sansVitesse?: boolean;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  getAttribute(nom: 'src'): string | null;
  removeAttribute(nom: 'src'): void;
  addEventListener(type: string, f: (e: Event) => void): void;
  removeEventListener(type: string, f: (e: Event) => void): void;
  /** With the engine adapter: true while the web view's own element plays the current file. */
  readonly secours?: boolean;
  /** With the engine adapter: the web view's element it falls back to. */
  readonly html?: HTMLAudioElement;
  /** Announces the addresses of the files that follow, in play order (native engine only). */
  annoncer?(urls: readonly string[]): void;
}

/**
 * The page's player; replaced once at start-up by the engine adapter inside the application.
 * Its files come from the local file server, another origin than the page's: fetched without
 * CORS they would taint the element, and its audio graph would then hear only silence.
 */
export let audio: Lecteur = Object.assign(document.createElement('audio'), { crossOrigin: 'anonymous' }) as unknown as Lecteur;

const suivis: ((l: Lecteur) => void)[] = [];

/** Calls `f` with each player that replaces the current one. */
export function surNouveauLecteur(f: (l: Lecteur) => void): void {
  suivis.push(f);
}

/**
 * Listens to `ecoutes` on the player in place and on each one that replaces
 * it (taken off the former one); `apres` runs after each change of player.
 */
export function suivreLecteur(ecoutes: readonly (readonly [string, (e: Event) => void])[], apres?: () => void): void {
  let branche: Lecteur | null = null;
  const brancher = (): void => {
    if (branche === audio) return;
    for (const [t, f] of ecoutes) {
      branche?.removeEventListener(t, f);
      audio.addEventListener(t, f);
    }
    branche = audio;
    apres?.();
  };
  brancher();
  surNouveauLecteur(brancher);
}

export function definirLecteur(l: Lecteur): void {
  audio = l;
  for (const f of suivis) f(l);
}
