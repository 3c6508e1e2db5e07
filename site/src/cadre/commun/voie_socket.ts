// The command socket: the shell's loopback WebSocket that carries the page's JSON calls
// faster than the scheme, and binary answers as binary frames. DOM-free: the caller
// opens the real socket and relays its events.
//
// Frames (the shell's side keeps the same):
//   request  text  "<id> <command>\n<JSON arguments>"
//   answer   text  "<id> j\n<JSON>" | "<id> e\n<error text>" | "<id> b", then the bytes
//                  as the next binary frame on the connection.

/** What the page needs of an open WebSocket. */
export interface SocketBrut {
  send(texte: string): void;
  close(): void;
}

/** The events of the socket, relayed by whoever opened it. */
export interface RappelsSocket {
  ouverte(): void;
  /** A frame: a string for text, an ArrayBuffer for binary. */
  message(donnees: unknown): void;
  fermee(): void;
}

export type OuvrirSocket = (adresse: string, rappels: RappelsSocket) => SocketBrut;

/** Wait before opening again after a connection that never opened, in ms; doubled up to the max. */
export const REESSAI_MS = 1000;
export const REESSAI_MAX_MS = 60_000;

/** The rejection of calls still waiting when the connection closes. */
export const TEXTE_FERMEE = 'IPC: connexion de commandes fermée';

interface Attente {
  commande: string;
  resoudre(v: unknown): void;
  rejeter(e: unknown): void;
}

export class VoieSocket {
  /** Calls answered through the socket since the page started, by command. */
  readonly repondus = new Map<string, number>();
  private socket: SocketBrut | null = null;
  /** The connection whose events count: a closed one's are ignored. */
  private courante: object | null = null;
  private ouverte = false;
  private aEteOuverte = false;
  private essai = -Infinity;
  private delai = REESSAI_MS;
  private prochainId = 1;
  private readonly attente = new Map<number, Attente>();
  /** The call whose bytes come in the next binary frame. */
  private binaireDe: number | null = null;

  constructor(
    private readonly adresse: string,
    private readonly ouvrir: OuvrirSocket,
    private readonly maintenant: () => number,
  ) {
    this.connecter();
  }

  /** True while the connection is open. */
  get estOuverte(): boolean {
    return this.ouverte;
  }

  /**
   * Whether a call can go through the socket now. When it cannot, a new connection is
   * tried, no sooner than the wait after the last try: nothing happens between calls.
   */
  prete(): boolean {
    if (this.ouverte) return true;
    if (this.socket === null && this.maintenant() - this.essai >= this.delai) this.connecter();
    return false;
  }

  /** Sends one call on the open connection (see prete): its JSON answer, its bytes, or its error text. */
  invoquer(commande: string, args: unknown): Promise<unknown> {
    const socket = this.socket;
    if (!this.ouverte || socket === null) return Promise.reject(TEXTE_FERMEE);
    const id = this.prochainId++;
    const texte = `${id} ${commande}\n${JSON.stringify(args === undefined ? {} : args)}`;
    return new Promise((resoudre, rejeter) => {
      this.attente.set(id, { commande, resoudre, rejeter });
      try {
        socket.send(texte);
      } catch (e) {
        this.attente.delete(id);
        rejeter('IPC: ' + String(e));
      }
    });
  }

  private connecter(): void {
    this.essai = this.maintenant();
    const connexion = {};
    const rappels: RappelsSocket = {
      ouverte: () => {
        if (this.courante !== connexion) return;
        this.ouverte = true;
        this.aEteOuverte = true;
        this.delai = REESSAI_MS;
      },
      message: (d) => {
        if (this.courante === connexion) this.recevoir(d);
      },
      fermee: () => {
        if (this.courante === connexion) this.fermee();
      },
    };
    this.courante = connexion;
    this.aEteOuverte = false;
    try {
      this.socket = this.ouvrir(this.adresse, rappels);
    } catch {
      this.fermee();
    }
  }

  private fermee(): void {
    this.courante = null;
    this.socket = null;
    this.ouverte = false;
    this.binaireDe = null;
    if (!this.aEteOuverte) this.delai = Math.min(this.delai * 2, REESSAI_MAX_MS);
    const restes = [...this.attente.values()];
    this.attente.clear();
    for (const a of restes) a.rejeter(TEXTE_FERMEE);
  }

  private recevoir(d: unknown): void {
    if (d instanceof ArrayBuffer) {
      const id = this.binaireDe;
      this.binaireDe = null;
      if (id !== null) this.finir(id, (a) => a.resoudre(d));
      return;
    }
    if (typeof d !== 'string') return;
    const espace = d.indexOf(' ');
    const id = Number(d.slice(0, espace));
    if (espace <= 0 || !Number.isSafeInteger(id)) return;
    const genre = d.charAt(espace + 1);
    const corps = d.slice(espace + 3);
    if (genre === 'b') {
      this.binaireDe = id;
    } else if (genre === 'j') {
      this.finir(id, (a) => {
        let v: unknown;
        try {
          v = corps === '' ? null : JSON.parse(corps);
        } catch (e) {
          a.rejeter('IPC: ' + String(e));
          return;
        }
        a.resoudre(v);
      });
    } else if (genre === 'e') {
      this.finir(id, (a) => a.rejeter(corps));
    }
  }

  private finir(id: number, f: (a: Attente) => void): void {
    const a = this.attente.get(id);
    if (a === undefined) return;
    this.attente.delete(id);
    this.repondus.set(a.commande, (this.repondus.get(a.commande) ?? 0) + 1);
    f(a);
  }
}
