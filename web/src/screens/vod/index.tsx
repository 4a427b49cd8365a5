// Films and series screens. First form.
export function VodScreen({ kind }: { kind: 'movie' | 'series' }) {
  return <section className="content" data-screen={kind === 'movie' ? 'movies' : 'series'} />;
}
