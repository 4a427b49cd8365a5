// Keyboard shortcuts: the default map, the texts of the shortcuts page, and
// the key-code form of an event.

export const DEFAULT_SHORTCUTS = {
  playPause: 'Space',
  mute: 'KeyM',
  fullscreen: 'KeyF',
  volumeUp: 'ArrowUp',
  volumeDown: 'ArrowDown',
  prevChannel: 'PageUp',
  nextChannel: 'PageDown',
  subtitles: 'KeyC',
  audioMenu: 'KeyA',
  seekBack: 'ArrowLeft',
  seekForward: 'ArrowRight',
  screenshot: 'KeyS',
  close: 'Escape',
  search: 'Ctrl+KeyK',
  record: 'KeyR',
  pip: 'KeyP',
  detach: 'KeyD',
  multiview: 'KeyG',
  guide: 'KeyE',
  speedUp: 'BracketRight',
  speedDown: 'BracketLeft',
  speedReset: 'Backspace',
  infoPanel: 'KeyI',
} as const;

export type ShortcutAction = keyof typeof DEFAULT_SHORTCUTS;

export const SHORTCUT_TEXTS: Record<ShortcutAction, { label: string; description: string }> = {
  playPause: { label: 'Lecture / Pause', description: 'Bascule la lecture. En direct, peut aussi lancer la chaîne sélectionnée.' },
  mute: { label: 'Couper / rétablir', description: 'Coupe ou rétablit le son du flux en cours.' },
  fullscreen: { label: 'Plein écran', description: 'Active ou quitte le plein écran du lecteur actif.' },
  volumeUp: { label: 'Volume +', description: 'Augmente le volume.' },
  volumeDown: { label: 'Volume -', description: 'Baisse le volume.' },
  prevChannel: { label: 'Chaîne précédente', description: 'Passe à la chaîne précédente de la liste du guide (direct uniquement).' },
  nextChannel: { label: 'Chaîne suivante', description: 'Passe à la chaîne suivante de la liste du guide (direct uniquement).' },
  subtitles: { label: 'Sous-titres', description: "Active ou désactive les sous-titres lorsqu'ils sont disponibles." },
  audioMenu: { label: 'Menu des pistes audio', description: 'Ouvre ou ferme le menu des pistes audio.' },
  seekBack: { label: 'Reculer de 10 s', description: "Recule de l'intervalle de saut choisi lorsque la lecture le permet." },
  seekForward: { label: 'Avancer de 10 s', description: "Avance de l'intervalle de saut choisi lorsque la lecture le permet." },
  screenshot: { label: "Capture d'écran", description: "Enregistre l'image actuelle dans votre dossier Images." },
  close: {
    label: 'Fermer les menus / quitter le plein écran',
    description: "Ferme d'abord les fenêtres du lecteur, puis quitte le plein écran ou la vue agrandie.",
  },
  search: { label: 'Recherche globale', description: 'Ouvre la recherche dans toutes les sources.' },
  record: { label: 'Enregistrer maintenant', description: 'Démarre un enregistrement de la chaîne en cours.' },
  pip: { label: 'Picture-in-Picture', description: 'Ouvre la chaîne en cours dans une petite fenêtre flottante.' },
  detach: { label: 'Détacher le lecteur', description: 'Ouvre le lecteur dans une fenêtre séparée.' },
  multiview: { label: 'Multi-écran', description: "Affiche jusqu'à 4 chaînes simultanément." },
  guide: { label: 'Guide TV', description: 'Affiche ou masque la grille EPG.' },
  speedUp: { label: 'Vitesse +', description: 'Augmente la vitesse de lecture.' },
  speedDown: { label: 'Vitesse -', description: 'Réduit la vitesse de lecture.' },
  speedReset: { label: 'Vitesse normale', description: 'Revient à la vitesse 1x.' },
  infoPanel: { label: 'Infos du programme', description: 'Affiche les détails du programme en cours.' },
};

export function shortcutOfEvent(e: Pick<KeyboardEvent, 'ctrlKey' | 'shiftKey' | 'altKey' | 'code'>): string {
  return `${e.ctrlKey ? 'Ctrl+' : ''}${e.shiftKey ? 'Shift+' : ''}${e.altKey ? 'Alt+' : ''}${e.code}`;
}

export function shortcutLabel(code: string): string {
  return code
    .replace('Ctrl+', 'Ctrl + ')
    .replace('Shift+', 'Shift + ')
    .replace('Alt+', 'Alt + ')
    .replace(/(^|\+ )(Key|Digit)/, '$1')
    .replace('ArrowUp', '↑')
    .replace('ArrowDown', '↓')
    .replace('ArrowLeft', '←')
    .replace('ArrowRight', '→')
    .replace('BracketRight', ']')
    .replace('BracketLeft', '[')
    .replace('Space', 'Espace')
    .replace('Escape', 'Échap');
}

// The active map: the defaults with the user's overrides laid over them. The
// first action (in the defaults' order) bound to a key wins.
export function activeShortcuts(overrides: Record<string, string> | null | undefined): Record<string, string> {
  const map: Record<string, string> = { ...DEFAULT_SHORTCUTS };
  for (const [action, key] of Object.entries(overrides ?? {})) if (typeof key === 'string') map[action] = key;
  return map;
}

export function actionOfKey(map: Record<string, string>, key: string): string | null {
  for (const [action, bound] of Object.entries(map)) if (bound === key) return action;
  return null;
}
