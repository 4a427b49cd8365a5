// The screens of the television layout and the tabs that reach them.
export type TvScreen = 'home' | 'live' | 'guide' | 'movies' | 'series' | 'replay' | 'settings' | 'hide' | 'parental';

export const TV_TABS: ReadonlyArray<{ id: TvScreen | 'search' | 'quit'; label: string }> = [
  { id: 'home', label: 'Accueil' },
  { id: 'live', label: 'TV en direct' },
  { id: 'guide', label: 'Guide TV' },
  { id: 'movies', label: 'Films' },
  { id: 'series', label: 'Séries' },
  { id: 'search', label: 'Recherche' },
  { id: 'settings', label: 'Réglages' },
  { id: 'quit', label: 'Quitter' },
];

// Where Back leads from a screen: the category-hiding and parental screens
// return to the settings, every other screen to the home screen.
export function backTarget(screen: TvScreen): TvScreen | null {
  if (screen === 'hide' || screen === 'parental') return 'settings';
  return screen === 'home' ? null : 'home';
}

// The live and guide screens own a running live or catch-up playback.
export function ownsLivePlayback(screen: TvScreen): boolean {
  return screen === 'live' || screen === 'guide' || screen === 'replay';
}
